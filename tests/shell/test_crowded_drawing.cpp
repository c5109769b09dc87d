// SPDX-License-Identifier: GPL-3.0-or-later
// The crowded-figure helpers draw exactly what the plain calls draw: random
// crowds of segments (many sharing both ends, some of zero length, both
// directions) and runs of circles (many on the box of the one before, in
// colours that overlap one another), each drawn once plainly and once
// through the helper onto a white picture; the two pictures are the same
// pixel for pixel. (Passing over any circle drawn before, not only the one
// just before, would lose the outlines the fills in between cover.)
//
// A canvas's crowd, drawn in bands at once on several threads, gives the
// picture the same calls give drawn one after another, on pictures of pixel
// ratio 1 (bands clipped on the picture) and 2 (bands on copies).
//
// An image filled white again is filled only where its picture was drawn:
// drawing after drawing on one image (its two pictures in turn, one drawing
// ending half way by an exception) gives what the same drawing gives on a
// new image.
//
// A line marks every tile it sets a pixel in.
//
// The window shows the picture: drawing after drawing of a moving figure,
// each repainting only its tiles, leaves the picture in the window's backing
// store where the image is; rendered into images of several formats at an
// offset, the image shows it too (copied by rows, or through the painter
// where the format differs).
#include "shell/page.h"
#include "shell/platform.h"
#include "shell/crowded_drawing.h"
#include "numeric/parallel.h"

#include <QBackingStore>
#include <QSignalSpy>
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

    void a_crowd_in_bands_draws_the_plain_picture() {
        const int width_before = set_parallel_width(8);
        const double bands_before = Canvas::set_crowd_bands_from(0.0);  // every crowd in bands
        std::mt19937 rng(11);
        std::uniform_int_distribution<int> x(-60, 760);
        std::uniform_int_distribution<int> y(-60, 540);
        std::uniform_int_distribution<int> reach(-90, 90);
        std::uniform_int_distribution<int> size(1, 30);
        // Trails, rods (long ones crossing many bands, and off the picture),
        // bodies filled and hollow in colours that cover one another, a
        // fill, and a text box in the middle of it all.
        auto scene = [&](Canvas& canvas, unsigned seed, bool crowded) {
            rng.seed(seed);
            if (crowded) canvas.begin_crowd();
            canvas.setBrushStyle(Canvas::BrushStyle::Solid);
            canvas.setBrushColor(Qt::white);
            canvas.fillRect(0, 0, 696, 480);
            canvas.setPenColor(QColor(160, 190, 235));
            for (int k = 0; k < 60; ++k) {
                std::vector<QPoint> path;
                QPoint at(x(rng), y(rng));
                for (int j = 0; j < 80; ++j) path.push_back(at += QPoint(reach(rng) / 9, reach(rng) / 9));
                canvas.polyline(path);
            }
            canvas.setPenColor(Qt::black);
            std::vector<QLine> rods;
            for (int k = 0; k < 6000; ++k) {
                const QPoint from(x(rng), y(rng));
                const int stretch = k % 50 == 0 ? 8 : 1;
                rods.emplace_back(from, from + QPoint(reach(rng) * stretch, reach(rng) * stretch));
            }
            canvas.lines(rods);
            canvas.moveTo(x(rng), y(rng));
            for (int k = 0; k < 300; ++k) canvas.lineTo(x(rng), y(rng));
            canvas.textBox(20, 30, {QStringLiteral("E = 1.0"), QStringLiteral("t = 2.0")});
            canvas.setBrushColor(QColor(200, 60, 40));
            for (int k = 0; k < 4000; ++k) {
                if (k % 700 == 0)
                    canvas.setBrushStyle(k % 1400 == 0 ? Canvas::BrushStyle::Hollow : Canvas::BrushStyle::Solid);
                if (k % 900 == 0) canvas.setPenColor(k % 1800 == 0 ? Qt::black : QColor(30, 120, 30));
                const int cx = x(rng), cy = y(rng), r = size(rng);
                canvas.ellipse(cx - r, cy - r, cx + r, cy + r);
            }
            canvas.setBrushStyle(Canvas::BrushStyle::Solid);
            canvas.setBrushColor(QColor(250, 240, 120));
            canvas.fillRect(400, 100, 480, 420);
            if (crowded) canvas.end_crowd();
        };
        for (const double ratio : {1.0, 2.0}) {
            for (const unsigned seed : {1u, 2u}) {
                ImageView plain;
                ImageView bands;
                ImageView one_thread;
                for (ImageView* image : {&plain, &bands, &one_thread})
                    image->setPicture(new_bitmap(QSize(696, 480), ratio));
                {
                    Canvas canvas(plain);
                    scene(canvas, seed, false);
                }
                {
                    Canvas canvas(bands);
                    scene(canvas, seed, true);
                }
                set_parallel_width(1);
                {
                    Canvas canvas(one_thread);
                    scene(canvas, seed, true);
                }
                set_parallel_width(8);
                QCOMPARE(bands.picture(), plain.picture());
                QCOMPARE(one_thread.picture(), plain.picture());
            }
        }
        set_parallel_width(width_before);
        Canvas::set_crowd_bands_from(bands_before);
    }

    void a_picture_drawn_again_is_the_picture_drawn_anew() {
        std::mt19937 rng(23);
        std::uniform_int_distribution<int> near(0, 30);
        std::uniform_int_distribution<int> size(1, 8);
        // Figure k: one kind of drawing (k % 8), small, somewhere else each
        // time (some of it off the picture), or long lines across the
        // picture's tiles and far beyond it, on white; a failing figure
        // throws half way.
        auto figure = [&](Canvas& canvas, unsigned k, bool crowded, bool fails) {
            rng.seed(k);
            const int ox = static_cast<int>(k * 53 % 320) - 20;
            const int oy = static_cast<int>(k * 37 % 220) - 20;
            auto x = [&] { return ox + near(rng); };
            auto y = [&] { return oy + near(rng); };
            if (crowded) canvas.begin_crowd();
            canvas.setBrushStyle(Canvas::BrushStyle::Solid);
            canvas.setBrushColor(Qt::white);
            canvas.fillRect(0, 0, 300, 200);
            canvas.setPenColor(k % 2 ? Qt::black : QColor(160, 190, 235));
            std::uniform_int_distribution<int> across(-400, 700);
            switch (k % 8) {
            case 0:
                canvas.setBrushColor(QColor(250, 240, 120));
                canvas.fillRect(x(), y(), x() + 5, y() + 5);
                break;
            case 1: {
                std::vector<QPoint> path;
                for (int j = 0; j < 6; ++j) path.emplace_back(x(), y());
                canvas.polyline(path);
                break;
            }
            case 2: {
                std::vector<QLine> rods;
                for (int j = 0; j < 4; ++j) rods.emplace_back(x(), y(), x(), y());
                canvas.lines(rods);
                break;
            }
            case 3:
                canvas.moveTo(x(), y());
                canvas.lineTo(x(), y());
                break;
            case 4:
                canvas.setBrushStyle(k % 12 == 4 ? Canvas::BrushStyle::Hollow : Canvas::BrushStyle::Solid);
                canvas.setBrushColor(QColor(200, 60, 40));
                for (int j = 0; j < 3; ++j) {
                    const int cx = x(), cy = y(), r = size(rng);
                    canvas.ellipse(cx - r, cy - r, cx + r, cy + r);
                }
                break;
            case 6: {
                // Rods one by one and in one call, some ending a million
                // pixels away.
                canvas.moveTo(across(rng), across(rng));
                for (int j = 0; j < 6; ++j) canvas.lineTo(across(rng), j == 3 ? -1000000 : across(rng));
                std::vector<QLine> rods;
                for (int j = 0; j < 5; ++j) rods.emplace_back(across(rng), across(rng), across(rng), across(rng));
                rods.emplace_back(-2000000, 150, 2000000, 20);
                canvas.lines(rods);
                break;
            }
            case 7: {
                std::vector<QPoint> path;
                for (int j = 0; j < 12; ++j) path.emplace_back(across(rng), across(rng) / 2);
                canvas.polyline(path);
                break;
            }
            default:
                if (crowded) canvas.end_crowd();
                canvas.textBox(x(), y(), {QStringLiteral("E = 1.0"), QStringLiteral("Runge-Kutta 4")});
                break;
            }
            if (fails) throw FloatingPointError(FloatingPointError::Kind::Overflow);
            if (crowded) canvas.end_crowd();
        };
        for (const bool crowded : {false, true}) {
            ImageView again;
            again.setPicture(new_bitmap(QSize(300, 200), 1.0));
            for (unsigned k = 0; k < 64; ++k) {
                const bool fails = k % 7 == 3 || k % 11 == 4;
                try {
                    Canvas canvas(again);
                    figure(canvas, k, crowded, fails);
                } catch (const FloatingPointError&) {
                    QVERIFY(fails);
                }
                if (fails) continue;
                ImageView anew;
                anew.setPicture(new_bitmap(QSize(300, 200), 1.0));
                {
                    Canvas canvas(anew);
                    figure(canvas, k, false, false);
                }
                QVERIFY2(again.picture() == anew.picture(),
                         qPrintable(QStringLiteral("figure %1%2").arg(k).arg(crowded ? ", crowded" : "")));
            }
        }
    }

    // Every pixel a one-pixel line sets lies in a tile its segment marks:
    // lines of every slope, short and long, some crossing the picture's
    // edges and some far off it.
    void a_line_marks_the_tiles_of_its_pixels() {
        std::mt19937 rng(23);
        std::uniform_int_distribution<int> near(-40, 340);
        std::uniform_int_distribution<int> far(-3000000, 3000000);
        std::uniform_int_distribution<int> step(-9, 9);
        for (int k = 0; k < 400; ++k) {
            QPoint a(near(rng), near(rng) * 2 / 3);
            QPoint b = k % 4 == 0   ? QPoint(far(rng), far(rng))
                       : k % 4 == 1 ? a + QPoint(step(rng), step(rng))
                                    : QPoint(near(rng), near(rng) * 2 / 3);
            QImage picture = new_bitmap(QSize(301, 203), 1.0);
            {
                QPainter painter(&picture);
                painter.setRenderHint(QPainter::Antialiasing, false);
                painter.setPen(QPen(Qt::black));
                painter.drawLine(a, b);
            }
            DrawnTiles tiles;
            tiles.reset(picture.size(), false);
            tiles.add_segment(a, b, 2);
            QRegion region;
            for (const QRect& r : tiles.rects()) region += r;
            for (int y = 0; y < picture.height(); ++y)
                for (int x = 0; x < picture.width(); ++x)
                    if (picture.pixel(x, y) != QColor(Qt::white).rgb() && !region.contains(QPoint(x, y)))
                        QFAIL(qPrintable(QStringLiteral("line (%1, %2)-(%3, %4): pixel (%5, %6) not marked")
                                             .arg(a.x()).arg(a.y()).arg(b.x()).arg(b.y()).arg(x).arg(y)));
        }
    }

    void the_window_shows_the_picture() {
        QWidget window;
        window.resize(420, 300);
        auto* image = new ImageView(&window);
        image->setGeometry(17, 23, 300, 200);
        image->setPicture(new_bitmap(QSize(300, 200), 1.0));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect area(image->mapTo(&window, QPoint(0, 0)), image->size());
        auto shown = [&] {
            QPaintDevice* device = window.backingStore() ? window.backingStore()->paintDevice() : nullptr;
            if (!device || device->devType() != QInternal::Image) return QImage();
            return static_cast<QImage*>(device)->copy(area).convertToFormat(QImage::Format_RGB32);
        };
        std::mt19937 rng(17);
        std::uniform_int_distribution<int> x(-20, 320);
        std::uniform_int_distribution<int> y(-20, 220);
        for (int k = 0; k < 40; ++k) {
            {
                Canvas canvas(*image);
                canvas.setBrushColor(Qt::white);
                canvas.fillRect(0, 0, 300, 200);
                canvas.setPenColor(k % 2 ? Qt::black : QColor(160, 190, 235));
                for (int j = 0; j < 5; ++j) {
                    canvas.moveTo(150, 100);
                    canvas.lineTo(x(rng), y(rng));
                }
                const int cx = x(rng), cy = y(rng);
                canvas.ellipse(cx - 6, cy - 6, cx + 6, cy + 6);
                if (k % 10 == 9) canvas.textBox(x(rng), y(rng), {QStringLiteral("t = 1.0")});
            }
            QTRY_COMPARE(shown(), image->picture());
        }
        for (const QImage::Format format :
             {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB888}) {
            QImage into(340, 240, format);
            into.fill(Qt::red);
            image->render(&into, QPoint(11, 7));
            QCOMPARE(into.copy(QRect(QPoint(11, 7), image->size())).convertToFormat(QImage::Format_RGB32),
                     image->picture());
        }
    }

    // A hidden image is always due; a shown one is due a frame after its
    // last paint. A drawing passed over is missed a frame later, once
    // however often it is passed over, unless a drawing comes meanwhile.
    void drawings_are_paced_to_the_screen() {
        ImageView image;
        image.resize(120, 90);
        QVERIFY(image.frame_due());
        image.show();
        QVERIFY(QTest::qWaitForWindowExposed(&image));
        image.repaint();
        QVERIFY(!image.frame_due());
        QTRY_VERIFY_WITH_TIMEOUT(image.frame_due(), 500);
        QSignalSpy missed(&image, &ImageView::frame_missed);
        image.pass_frame();
        {
            Canvas canvas(image);
            canvas.fillRect(0, 0, 120, 90);
        }
        QTest::qWait(80);
        QCOMPARE(missed.count(), 0);
        image.pass_frame();
        image.pass_frame();
        QTRY_COMPARE(missed.count(), 1);
        QTest::qWait(80);
        QCOMPARE(missed.count(), 1);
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
