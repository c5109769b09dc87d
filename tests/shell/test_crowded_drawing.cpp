// SPDX-License-Identifier: GPL-3.0-or-later
// The crowded-figure helpers draw exactly what the plain calls draw: random
// crowds of segments (many sharing both ends, some of zero length, both
// directions) and runs of circles (many on the box of the one before, in
// colours that overlap one another), each drawn once plainly and once
// through the helper onto a white picture; the two pictures are the same
// pixel for pixel. (Passing over any circle drawn before, not only the one
// just before, would lose the outlines the fills in between cover.)
#include "shell/page.h"
#include "shell/platform.h"
#include "shell/crowded_drawing.h"

#include <QTest>

#include <random>
#include <vector>

namespace {

struct Pictures {
    ImageView plain;
    ImageView crowded;
    Pictures() {
        plain.setPicture(new_bitmap(QSize(300, 200), 1.0));
        crowded.setPicture(new_bitmap(QSize(300, 200), 1.0));
    }
};

// Points on a coarse grid of the picture and off it, so that many coincide
// once truncated.
std::vector<Point> crowd(std::mt19937& rng, int count) {
    std::uniform_int_distribution<int> cell(-4, 40);
    std::uniform_real_distribution<double> within(0.0, 0.9);
    std::vector<Point> points;
    for (int i = 0; i < count; ++i)
        points.push_back({8.0 * cell(rng) + within(rng), 5.0 * cell(rng) + within(rng)});
    return points;
}

}  // namespace

class TestCrowdedDrawing : public QObject {
    Q_OBJECT

private slots:
    void segments_draw_the_plain_picture() {
        std::mt19937 rng(3);
        for (int round = 0; round < 5; ++round) {
            const std::vector<Point> points = crowd(rng, 3000);
            Pictures p;
            {
                Canvas canvas(p.plain);
                page::move_to(canvas, points[0]);
                for (std::size_t i = 1; i < points.size(); ++i) page::line_to(canvas, points[i]);
                for (std::size_t i = 0; i + 7 < points.size(); i += 7) {
                    page::move_to(canvas, points[i + 7]);
                    page::line_to(canvas, points[i]);
                }
            }
            {
                Canvas canvas(p.crowded);
                DistinctSegments segments(points.size());
                for (std::size_t i = 1; i < points.size(); ++i) segments.add(points[i - 1], points[i]);
                for (std::size_t i = 0; i + 7 < points.size(); i += 7) segments.add(points[i + 7], points[i]);
                segments.draw(canvas);
            }
            QCOMPARE(p.crowded.picture(), p.plain.picture());
        }
    }

    void circles_draw_the_plain_picture() {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> radius(0.5, 9.0);
        for (int round = 0; round < 5; ++round) {
            std::vector<Point> points = crowd(rng, 2000);
            // Runs of one centre, as the bobs of a long chain on one pixel.
            for (std::size_t i = 1; i < points.size(); ++i)
                if (i % 5 != 0) points[i] = {points[i - 1].x + 0.01, points[i - 1].y};
            std::vector<double> radii;
            for (std::size_t i = 0; i < points.size(); ++i) radii.push_back(i % 5 == 0 ? radius(rng) : radii.back());
            Pictures p;
            for (ImageView* image : {&p.plain, &p.crowded}) {
                Canvas canvas(*image);
                canvas.setPenColor(Qt::black);
                canvas.setBrushColor(QColor(200, 60, 40));
                if (image == &p.plain) {
                    for (std::size_t i = 0; i < points.size(); ++i) page::circle(canvas, points[i], radii[i]);
                } else {
                    CircleRun run(canvas);
                    for (std::size_t i = 0; i < points.size(); ++i) run.draw(points[i], radii[i]);
                }
            }
            QCOMPARE(p.crowded.picture(), p.plain.picture());
        }
    }

    // A coordinate that cannot be a pixel throws as page::line_to does.
    void a_coordinate_beyond_an_int_throws() {
        DistinctSegments segments(1);
        QVERIFY_THROWS_EXCEPTION(FloatingPointError, segments.add({0.0, 0.0}, {1e300, 0.0}));
        ImageView image;
        Canvas canvas(image);
        CircleRun run(canvas);
        QVERIFY_THROWS_EXCEPTION(FloatingPointError, run.draw({0.0, 0.0}, INFINITY));
    }
};

QTEST_MAIN(TestCrowdedDrawing)
#include "test_crowded_drawing.moc"
