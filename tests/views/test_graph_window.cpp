// SPDX-License-Identifier: GPL-3.0-or-later
// The graph window over a page made of samples: it opens and closes, shows
// the chosen pendulum, keeps gaps at Breaks, wraps and NaN energies, tells
// the history the section frequency of the chosen drive, and saves itself.
#include "views/graph_window.h"
#include "views_test_support.h"

#include <qcustomplot.h>

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <map>
#include <limits>

using Kind = page::Sample::Kind;
using views::GraphWindow;
using Curve = GraphWindow::Curve;
using Drive = GraphWindow::Drive;
using Plot = GraphWindow::Plot;
using views::WrapCentre;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Degrees in one radian. States are kept in radians and plotted in degrees, so expected values are
// multiplied by it and angles given in degrees divided by it. QCOMPARE allows doubles a small
// relative error, which absorbs the rounding of the product, but an expected 0.0 has no such slack
// and must be met exactly.
constexpr double kDeg = 57.29577951308232;

// A run of a double pendulum's shape: theta_j = (j + 1) 0.1 t, omega_j = j + 1
// + t, energy 10 + t, so every value tells where it came from.
std::vector<double> state_at(double t, int n = 2) {
    // The first n values are the angles and the next n the rates. For n = 2 and t = 0.1 this gives
    // {0.01, 0.02, 1.1, 2.1}, so pendulum j reads its angle at index j and its rate at n + j.
    std::vector<double> y(static_cast<std::size_t>(2 * n));
    for (int j = 0; j < n; ++j) {
        y[static_cast<std::size_t>(j)] = (j + 1) * 0.1 * t;
        y[static_cast<std::size_t>(n + j)] = j + 1 + t;
    }
    return y;
}

// Takes the half-open range of sample numbers [from, to) at 0.01 s a sample. The first one gets
// the kind in first, which defaults to Restart, so a caller that continues a run must pass
// Kind::Step or the history begins a new run. The maker handed in has to be made for 2n state
// values, as with SampleMaker(6) for n = 3.
void feed(views::History& h, SampleMaker& m, int from, int to, int n = 2, Kind first = Kind::Restart) {
    for (int k = from; k < to; ++k) {
        const double t = 0.01 * k;
        h.take(m.make(k == from ? first : Kind::Step, t, state_at(t, n), 10.0 + t));
    }
}

// The graph's points in order.
[[maybe_unused]] std::vector<QCPGraphData> points(const QCPGraph* g) {
    // Copies the points out, so a later refresh of the window leaves the returned vector as it
    // was.
    return std::vector<QCPGraphData>(g->data()->constBegin(), g->data()->constEnd());
}

// The window holds on to the source it is given, so the source is declared first: members are
// destroyed in reverse order and the window goes before the history it reads. The maker is set up
// for the four state values of a double pendulum.
struct Fixture {
    FakeSource source;
    SampleMaker maker{4};
    GraphWindow window{source};
};

// The pixels of colour in the image, within rect and outside the holes.
std::vector<std::vector<int>> lit_rows(const QImage& image, QColor colour, const QRect& rect,
                                       const std::vector<QRect>& holes) {
    // One list for each pixel column of rect, indexed from its left edge. The inner loop runs from
    // top to bottom, so a list is in ascending order and its front and back are the extent of the
    // stroke in that column.
    std::vector<std::vector<int>> columns(static_cast<std::size_t>(rect.width()));
    for (int x = rect.left(); x <= rect.right(); ++x)
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            // A pixel under a hole is left out in both of the images being compared, so whatever
            // covers the curve there cannot make them differ.
            bool hidden = false;
            for (const QRect& h : holes) hidden = hidden || h.contains(x, y);
            // The colour must match exactly, so this works for lines drawn without antialiasing;
            // blended edge pixels would not count as lit.
            if (!hidden && image.pixelColor(x, y) == colour) columns[static_cast<std::size_t>(x - rect.left())].push_back(y);
        }
    return columns;
}

// A run that puts the decimation to the test, of the given kind: samples
// at 0.01 s, energy E0 + a swing, the rest energy 0.
void feed_rough(views::History& h, SampleMaker& m, int samples, const QString& kind) {
    // The two names must be spelt as in the rows of the decimation test. Another name, such as
    // "smooth", gives the plain swing with neither rotation nor disturbances.
    const bool rough = kind == "spikes, breaks, gaps";
    const bool rotation = kind == "wrapped rotation";
    for (int k = 0; k < samples; ++k) {
        const double t = 0.01 * k;
        std::vector<double> y(4);
        y[0] = 0.7 * std::sin(3.0 * t) + 0.1 * std::sin(41.0 * t);
        // The rotation moves 0.9 rad a sample, so a wrapped angle jumps about every seventh sample
        // (2π / 0.9 ≈ 6.98). The matching rate is 0.9 / 0.01 = 90 rad/s.
        y[1] = rotation ? 0.9 * k + 0.3 * std::sin(t) : 1.2 * std::sin(0.9 * t) + 0.05 * std::sin(77.0 * t);
        y[2] = 2.1 * std::cos(3.0 * t);
        y[3] = rotation ? 90.0 : 1.1 * std::cos(0.9 * t) + 3.8 * std::cos(77.0 * t);
        double e = 10.0 + 0.3 * std::sin(1.3 * t) + 0.02 * std::sin(53.0 * t);
        Kind kind_k = k == 0 ? Kind::Restart : Kind::Step;
        if (rough) {
            // The remainders place the disturbances at scattered samples: this spike comes at k =
            // 500, 1497, 2494 and so on. It lasts one sample, so a decimation that merely skipped
            // samples would lose it.
            if (k % 997 == 500) y[1] += 2.0;  // a one-sample spike
            if (k % 1999 == 1000) e = -40.0;  // and one of the energy
            if (k % 4001 == 3000) kind_k = Kind::Break;
            if (k >= 12000 && k < 12005) kind_k = Kind::Break;  // a drag: breaks one after another
            if (k >= 20000 && k < 20400) e = kNaN;              // an energy that cannot be computed
            if (k % 3001 == 7) e = kNaN;
            // This comes after the other changes of e and adds to them: a NaN stays NaN, while the
            // energy spike at k = 30985 becomes -40 + 25 = -15. The Break set below at k = 30000
            // keeps the step of 25 from being drawn as a line.
            if (k >= 30000) e += 25.0;                           // a commit that moved the energy
            if (k == 30000) kind_k = Kind::Break;
        }
        h.take(m.make(kind_k, t, y, e));
    }
}

}  // namespace

namespace {

}  // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test of its own: it fills the table for the slot of the same name without the ending,
// which then runs once for each row and reads its values with QFETCH.
class TestGraphWindow : public QObject {
    Q_OBJECT

private slots:
    void opens_and_closes_dropping_its_costs();
    void destroyed_with_its_page_while_shown();
    void shows_the_chosen_pendulum_data();
    void shows_the_chosen_pendulum();
    void momentum_in_the_hamilton_form();
    void breaks_are_gaps_and_rebase_the_energy();
    void nan_energy_is_a_gap_not_a_crash();
    void wrapped_angle_breaks_at_the_jump();
    void follows_the_history_as_it_falls_off();
    void replots_only_when_the_history_moved();
    void phase_newest_points_are_darkest();
    void section_frequency_follows_the_drive_data();
    void section_frequency_follows_the_drive();
    void section_shows_the_strobes_of_the_pendulum();
    void pendulum_count_follows_the_page();
    void fit_brings_back_all_the_data();
    void saves_every_format_data();
    void saves_every_format();
    void save_refuses_a_bad_path();
    void decimated_curves_light_what_every_sample_lights_data();
    void decimated_curves_light_what_every_sample_lights();
    void a_break_stays_a_break_in_every_export();
    void the_density_image_is_the_points_drawn_one_by_one();
    void the_portrait_built_as_samples_come_is_the_one_built_at_once();
    void a_zoom_over_many_points_waits_for_the_axes_to_rest();
    void exports_draw_vectors_up_to_the_limit_data();
    void exports_draw_vectors_up_to_the_limit();
    void wrap_centre_keeps_an_inverted_pendulum_together();
    void the_drift_axis_names_what_it_shows();
    void escape_and_ctrl_w_close_the_window();
};

// Follows the window through show, close and show again. While it is open it reads the history and
// asks it for the strobe frequency of the drive; closing must drop the plotted points and set the
// frequency back to 0, and opening again must restore both.
void TestGraphWindow::opens_and_closes_dropping_its_costs() {
    Fixture f;
    f.source.x = 2.0;
    f.window.set_drive(Drive::XShaking);
    feed(f.source.samples, f.maker, 0, 100);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Graphs — Double Pendulum"));
    QVERIFY(!f.window.isModal());
    // The points are there without a call of refresh(): showing the window reads the history by
    // itself.
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 100);
    QCOMPARE(f.source.samples.strobe_frequency(), 2.0);

    // The timer brings new samples in without being asked.
    feed(f.source.samples, f.maker, 100, 150, 2, Kind::Step);
    // Waits with a running event loop until the count is reached or the time runs out, since the
    // timer can fire only while events are processed.
    QTRY_COMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 150);

    QVERIFY(f.window.close());
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 0);
    QCOMPARE(f.source.samples.strobe_frequency(), 0.0);
    // Read after the close, so that drawing done while closing is not counted against the closed
    // window.
    const std::uint64_t replots = f.window.replots();
    feed(f.source.samples, f.maker, 150, 200, 2, Kind::Step);
    // Three refresh intervals are long enough for a timer left running to fire and raise the
    // replot count or bring points back.
    QTest::qWait(3 * GraphWindow::kRefreshInterval);
    QCOMPARE(f.window.replots(), replots);  // closed: nothing read, nothing drawn
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 0);

    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    // 150 samples from before the close and 50 taken while the window was closed: the history went
    // on without it, and reopening reads the history from its beginning.
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 200);
    QCOMPARE(f.source.samples.strobe_frequency(), 2.0);
}

void TestGraphWindow::destroyed_with_its_page_while_shown() {
    // As a page holds it: a child window, destroyed after the page's history.
    struct PageWidget : QWidget {
        // A member of the derived class is destroyed before the QWidget base deletes its children.
        // The window therefore outlives the source for a moment, and its destructor must not reach
        // into the history.
        FakeSource source;
        GraphWindow* window = new GraphWindow(source, this);
    };
    auto* page = new PageWidget;
    SampleMaker maker(4);
    feed(page->source.samples, maker, 0, 100);
    page->window->show();
    QVERIFY(QTest::qWaitForWindowExposed(page->window));
    QCOMPARE(page->window->time_graph(Curve::Angle)->dataCount(), 100);
    delete page;  // the sanitizer build sees any read of the gone history
    // Runs the events still queued after the delete, so that a late callback into the page would
    // happen inside this test.
    QCoreApplication::processEvents();
}

void TestGraphWindow::shows_the_chosen_pendulum_data() {
    QTest::addColumn<int>("pendulum");  // -1: the default
    QTest::addColumn<int>("shown");
    QTest::newRow("default: the last") << -1 << 1;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("second") << 1 << 1;
}

// With no choice made the window shows the last pendulum, index 1 of two. The fed values differ
// between the pendulums, so a curve taken from the wrong index of the state fails the comparison.
void TestGraphWindow::shows_the_chosen_pendulum() {
    QFETCH(int, pendulum);
    QFETCH(int, shown);
    Fixture f;
    feed(f.source.samples, f.maker, 0, 50);
    if (pendulum >= 0) f.window.set_pendulum(pendulum);
    f.window.refresh();
    QCOMPARE(f.window.pendulum(), shown);
    const auto angle = points(f.window.time_graph(Curve::Angle));
    const auto rate = points(f.window.time_graph(Curve::Rate));
    const auto energy = points(f.window.time_graph(Curve::Energy));
    QCOMPARE(angle.size(), 50u);
    for (std::size_t i = 0; i < angle.size(); ++i) {
        const double t = 0.01 * static_cast<double>(i);
        QCOMPARE(angle[i].key, t);
        // For pendulum index 1 at i = 10, t is 0.1 and the angle is 2 · 0.1 · 0.1 = 0.02 rad,
        // about 1.146 degrees. The rate is 2 + 0.1 = 2.1 rad/s, about 120.3 deg/s. The energy,
        // 10.1, belongs to the whole system and does not depend on the choice.
        QCOMPARE(angle[i].value, (shown + 1) * 0.1 * t * kDeg);
        QCOMPARE(rate[i].value, (shown + 1 + t) * kDeg);
        QCOMPARE(energy[i].value, 10.0 + t);
    }
    QVERIFY(f.window.time_graph(Curve::Rate)->name().contains(QStringLiteral("deg/s")));
    QVERIFY(f.window.time_graph(Curve::Angle)->name().contains(QString::number(shown + 1)));
    // The phase portrait shows the same pendulum.
    f.window.show_plot(Plot::Phase);
    // The last of the 50 samples has k = 49, so t = 0.49.
    QCOMPARE(f.window.phase_points().back().x(), (shown + 1) * 0.1 * 0.49 * kDeg);
}

void TestGraphWindow::momentum_in_the_hamilton_form() {
    FakeSource source;
    SampleMaker maker(4, true);
    GraphWindow window(source);
    feed(source.samples, maker, 0, 10);
    window.refresh();
    // Index 3 is the sample at t = 0.03 and the pendulum is the default one, the last. A momentum
    // is not an angle per second, so no factor kDeg is applied and the plotted value is 2.03.
    QCOMPARE(points(window.time_graph(Curve::Rate))[3].value, 2 + 0.03);  // p as it stands
    QVERIFY(window.time_graph(Curve::Rate)->name().contains(QStringLiteral("kg·m²/s")));
    QVERIFY(window.plot(Plot::Phase)->yAxis->label().contains(QStringLiteral("kg·m²/s")));
}

// A Break must put one NaN point into each curve, which ends the line there, and must make its own
// energy the new E0. The Break here shares its time with the sample before it, so the cut cannot
// be found from the times alone.
void TestGraphWindow::breaks_are_gaps_and_rebase_the_energy() {
    Fixture f;
    views::History& h = f.source.samples;
    h.take(f.maker.make(Kind::Restart, 0.0, state_at(0.0), 10.0));
    h.take(f.maker.make(Kind::Step, 0.1, state_at(0.1), 11.0));
    h.take(f.maker.make(Kind::Break, 0.1, state_at(0.5), 20.0));  // a commit at the same time
    h.take(f.maker.make(Kind::Step, 0.2, state_at(0.6), 25.0));
    f.window.refresh();
    for (Curve c : {Curve::Angle, Curve::Rate, Curve::Energy, Curve::EnergyChange}) {
        // The points are the samples at 0.0 and 0.1, the NaN at 0.1, the Break at 0.1 and the
        // sample at 0.2. The gap therefore sits at index 2, and the first value of the new segment
        // at index 3.
        const auto p = points(f.window.time_graph(c));
        QCOMPARE(p.size(), 5u);  // 4 samples and the gap
        QVERIFY(std::isnan(p[2].value));
        QCOMPARE(p[2].key, 0.1);
        QVERIFY(!std::isnan(p[3].value));
    }
    const auto rel = points(f.window.time_graph(Curve::EnergyChange));
    QCOMPARE(rel[1].value, 0.1);   // (11 - 10) / 10
    QCOMPARE(rel[3].value, 0.0);   // E0 = 20 after the Break
    QCOMPARE(rel[4].value, 0.25);  // (25 - 20) / 20
    // Samples arriving later continue the segment.
    h.take(f.maker.make(Kind::Step, 0.3, state_at(0.7), 30.0));
    f.window.refresh();
    // (30 - 20) / 20 = 0.5. The base energy of the open segment must survive from one refresh to
    // the next; with the first E0 of 10 the result would be 2.
    QCOMPARE(points(f.window.time_graph(Curve::EnergyChange)).back().value, 0.5);
}

// Energies that are NaN or infinite become gaps in the two energy curves, while the angle curve
// keeps its 7 points. They also must not serve as E0, which would turn the rest of the segment
// into NaN.
void TestGraphWindow::nan_energy_is_a_gap_not_a_crash() {
    Fixture f;
    views::History& h = f.source.samples;
    const double energies[] = {kNaN, 4.0, kNaN, kNaN, 5.0, std::numeric_limits<double>::infinity(), 6.0};
    for (int k = 0; k < 7; ++k)
        h.take(f.maker.make(k == 0 ? Kind::Restart : Kind::Step, 0.1 * k, state_at(0.1 * k), energies[k]));
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.refresh();
    const auto e = points(f.window.time_graph(Curve::Energy));
    const auto rel = points(f.window.time_graph(Curve::EnergyChange));
    // Seven points for seven samples: an energy that is not finite takes the place of its own
    // point, so no extra gap point is added as at a Break.
    QCOMPARE(e.size(), 7u);
    for (int k : {0, 2, 3, 5}) {
        QVERIFY(std::isnan(e[static_cast<std::size_t>(k)].value));
        QVERIFY(std::isnan(rel[static_cast<std::size_t>(k)].value));
    }
    // (5 - 4) / 4 = 0.25, and for the last sample (6 - 4) / 4 = 0.5.
    QCOMPARE(rel[4].value, 0.25);  // E0 is the first finite energy, 4
    QCOMPARE(rel[6].value, 0.5);
    QCOMPARE(points(f.window.time_graph(Curve::Angle)).size(), 7u);  // the motion has no gap
    f.window.plot(Plot::Time)->replot(QCustomPlot::rpImmediateRefresh);
    f.window.fit(Plot::Time);
    // Fitting has to pass over the gaps and the infinite energy, since one such value in the
    // minimum or maximum would leave the axis without a usable range.
    QVERIFY(std::isfinite(f.window.time_graph(Curve::Energy)->valueAxis()->range().size()));
    QVERIFY(!f.window.grab().isNull());
}

void TestGraphWindow::wrapped_angle_breaks_at_the_jump() {
    Fixture f;
    views::History& h = f.source.samples;
    // theta_2 passes 180 degrees between the second and third sample.
    const double degrees[] = {170.0, 178.0, 186.0, 194.0};
    // The angles go into state index 1, the second pendulum, which is the one shown by default.
    for (int k = 0; k < 4; ++k)
        h.take(f.maker.make(k == 0 ? Kind::Restart : Kind::Step, 0.1 * k,
                            std::vector<double>{0.0, degrees[k] / kDeg, 0.0, 1.0}, 1.0));
    f.window.refresh();
    auto angle = points(f.window.time_graph(Curve::Angle));
    QCOMPARE(angle.size(), 4u);
    QCOMPARE(angle[3].value, 194.0);
    // Changing the setting rebuilds the curve at once, without a refresh() in between.
    f.window.set_wrapped(true);
    angle = points(f.window.time_graph(Curve::Angle));
    QCOMPARE(angle.size(), 5u);
    QCOMPARE(angle[1].value, 178.0);
    // 186 degrees wraps to 186 - 360 = -174. The line from 178 to -174 would cross the whole plot,
    // so a NaN point is put between them: the four samples become five points, and those after the
    // jump move up by one index. The rate does not wrap and keeps four.
    QVERIFY(std::isnan(angle[2].value));
    QCOMPARE(angle[3].value, -174.0);
    QCOMPARE(angle[4].value, -166.0);
    QCOMPARE(points(f.window.time_graph(Curve::Rate)).size(), 4u);
    QVERIFY(f.window.time_graph(Curve::Angle)->name().contains(QStringLiteral("wrapped")));
}

// The history here holds 100 samples. The window must add the new points and drop those that fell
// off the front, so that after each refresh its points match the history one to one.
void TestGraphWindow::follows_the_history_as_it_falls_off() {
    FakeSource source(100);
    SampleMaker maker(4);
    GraphWindow window(source);
    feed(source.samples, maker, 0, 60);
    window.refresh();
    QCOMPARE(window.time_graph(Curve::Angle)->dataCount(), 60);
    // Appended in pieces, the oldest falling off the history between them.
    for (int from = 60; from < 250; from += 37) {
        // The batches begin at 60, 97, 134, 171, 208 and 245; std::min cuts the last one to the
        // five samples up to 249. A batch is shorter than the capacity, so part of what was
        // plotted before remains in the history.
        feed(source.samples, maker, from, std::min(from + 37, 250), 2, Kind::Step);
        window.refresh();
    }
    const auto angle = points(window.time_graph(Curve::Angle));
    QCOMPARE(angle.size(), 100u);
    QCOMPARE(angle.front().key, source.samples.sample(0).t);
    QCOMPARE(angle.back().key, 0.01 * 249);
    // Of 250 samples the history keeps k = 150 to 249, so the first key is 1.5. Comparing each key
    // shows points that were lost, doubled or left behind in the middle, which the size and the
    // two ends would not.
    for (std::size_t i = 0; i < angle.size(); ++i) QCOMPARE(angle[i].key, source.samples.sample(i).t);
    // A Restart starts the plot anew.
    feed(source.samples, maker, 0, 5);
    window.refresh();
    QCOMPARE(window.time_graph(Curve::Angle)->dataCount(), 5);
}

void TestGraphWindow::replots_only_when_the_history_moved() {
    Fixture f;
    feed(f.source.samples, f.maker, 0, 20);
    f.window.refresh();
    // Lets any replot that was queued be done, so that the count read next is at rest. The same is
    // needed after each refresh below, or a pending replot would be missed.
    QCoreApplication::processEvents();
    const std::uint64_t replots = f.window.replots();
    for (int k = 0; k < 5; ++k) {
        f.window.refresh();
        QCoreApplication::processEvents();
    }
    QCOMPARE(f.window.replots(), replots);
    feed(f.source.samples, f.maker, 20, 21, 2, Kind::Step);
    f.window.refresh();
    QCoreApplication::processEvents();
    // Exactly one more: the four curves that gained a point share a single replot.
    QCOMPARE(f.window.replots(), replots + 1);
}

// Works out which sample was the last to fall on each pixel of the image, then checks that the
// pixel has the shade belonging to that sample's place in the run.
void TestGraphWindow::phase_newest_points_are_darkest() {
    Fixture f;
    feed(f.source.samples, f.maker, 0, 800);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.show_plot(Plot::Phase);
    f.window.refresh();
    const std::vector<QPointF> points = f.window.phase_points();
    QCOMPARE(points.size(), 800u);
    QCOMPARE(points.back().x(), 2 * 0.1 * 7.99 * kDeg);
    QCOMPARE(points.back().y(), (2 + 7.99) * kDeg);
    // Drawn as an image: each sample's pixel in the shade of the eighth of
    // the run its newest sample falls in, light grey to black (the curve
    // never comes back on itself).
    const QImage image = f.window.density_image(Plot::Phase);
    QVERIFY(!image.isNull());
    const QCustomPlot* plot = f.window.plot(Plot::Phase);
    const QRect rect = plot->axisRect()->rect();
    const double ratio = image.devicePixelRatio();
    // Maps a pixel to the highest index among the samples that fall on it. Later samples overwrite
    // earlier ones, which matches an image where the newer part of the run lies on top.
    std::map<std::pair<int, int>, std::size_t> newest;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The image covers the axis rectangle alone and may have more pixels than the widget has
        // units. Hence the left edge is subtracted first and the result is scaled by the pixel
        // ratio before rounding down.
        const int x = static_cast<int>(std::floor((plot->xAxis->coordToPixel(points[i].x()) - rect.left()) * ratio));
        const int y = static_cast<int>(std::floor((plot->yAxis->coordToPixel(points[i].y()) - rect.top()) * ratio));
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) newest[{x, y}] = i;
    }
    QVERIFY(newest.size() > 100);
    // Starts above the largest lightness, 255, so the first pixel counts as the first shade.
    int shades_seen = 0, last_lightness = 256;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Going through the samples in order and picking the pixel that belongs to each visits the
        // lit pixels from oldest to newest, which is what lets the check below demand that the
        // lightness does not rise again.
        for (const auto& [pixel, n] : newest) {
            if (n != i) continue;
            const QColor c = image.pixelColor(pixel.first, pixel.second);
            // With 8 shades and 800 samples a shade covers 100 samples. Samples 0 to 99 give 200,
            // samples 100 to 199 give 200 - 200 / 7 = 200 - 28 = 172 in whole numbers, and the
            // last hundred give 200 - 200 = 0.
            const int grey = 200 - 200 * static_cast<int>(i * GraphWindow::kPhaseShades / points.size()) /
                                       (GraphWindow::kPhaseShades - 1);
            QCOMPARE(c, QColor(grey, grey, grey));
            if (c.lightness() < last_lightness) ++shades_seen;
            QVERIFY(c.lightness() <= last_lightness);
            last_lightness = c.lightness();
        }
    }
    QCOMPARE(shades_seen, GraphWindow::kPhaseShades);
    QCOMPARE(last_lightness, 0);  // the newest black
}

void TestGraphWindow::section_frequency_follows_the_drive_data() {
    QTest::addColumn<int>("drive");
    QTest::addColumn<int>("pendulum");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<bool>("section");
    QTest::newRow("x shaking") << int(Drive::XShaking) << 1 << 2.0 << true;
    QTest::newRow("y shaking at 0") << int(Drive::YShaking) << 1 << 0.0 << false;
    QTest::newRow("torque of pendulum 1") << int(Drive::Torque) << 0 << 0.25 << true;
    QTest::newRow("torque of pendulum 2") << int(Drive::Torque) << 1 << 0.75 << true;
}

// The section frequency is the one of the chosen drive; for the torque it also depends on the
// chosen pendulum. A frequency of 0 means there is no section, and the caption says so.
void TestGraphWindow::section_frequency_follows_the_drive() {
    QFETCH(int, drive);
    QFETCH(int, pendulum);
    QFETCH(double, frequency);
    QFETCH(bool, section);
    Fixture f;
    f.source.x = 2.0;
    f.source.y = 0.0;
    f.source.torque = {0.25, 0.75};
    feed(f.source.samples, f.maker, 0, 10);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    f.window.show_plot(Plot::Poincare);
    f.window.set_pendulum(pendulum);
    f.window.set_drive(static_cast<Drive>(drive));
    QCOMPARE(f.window.section_frequency(), frequency);
    QCOMPARE(f.source.samples.strobe_frequency(), frequency);
    QCOMPARE(f.window.section_caption().startsWith(QStringLiteral("No section")), !section);
    if (section) QVERIFY(f.window.section_caption().contains(QString::number(frequency)));
    // The page's frequency changes: the window follows on its next refresh.
    f.source.x = -1.0;
    f.source.torque = {kNaN, 1.5};
    f.window.refresh();
    // After the change x is -1 and the first torque NaN, so those rows expect 0, as does y, which
    // was 0 from the start. The torque of the second pendulum is the one row left with a
    // frequency, 1.5.
    const double now = drive == int(Drive::YShaking) ? 0.0
                       : drive == int(Drive::XShaking) ? 0.0
                       : pendulum == 0 ? 0.0 : 1.5;
    QCOMPARE(f.source.samples.strobe_frequency(), now);
}

void TestGraphWindow::section_shows_the_strobes_of_the_pendulum() {
    Fixture f;
    f.source.x = 1.0;
    f.window.set_drive(Drive::XShaking);
    // Hands the drive's frequency to the history before any strobe is taken. A change of frequency
    // empties the section, as the end of this test shows, so setting it afterwards would lose the
    // points.
    f.window.refresh();
    views::History& h = f.source.samples;
    feed(h, f.maker, 0, 10);
    const double angles[] = {10.0, -20.0, 200.0};  // 200 shows as -160
    for (int k = 0; k < 3; ++k)
        h.take(f.maker.make(Kind::Strobe, k + 1.0, std::vector<double>{angles[k] / kDeg, 0.5, 3.0 * k, -1.0}, 1.0));
    f.window.show_plot(Plot::Poincare);
    f.window.set_pendulum(0);
    auto p = f.window.section_points();
    // Sorting by angle keeps the checks independent of the order in which the section hands out
    // its points.
    std::sort(p.begin(), p.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });  // by angle
    QCOMPARE(p.size(), 3u);
    // The third strobe, k = 2, was taken at 200 degrees and wraps to -160, which makes it the
    // smallest. Its rate is 3 · 2 = 6 rad/s, shown in degrees.
    QCOMPARE(p[0].x(), -160.0);
    QCOMPARE(p[0].y(), 6.0 * kDeg);
    QCOMPARE(p[1].x(), -20.0);
    QCOMPARE(p[2].x(), 10.0);
    QCOMPARE(p[2].y(), 0.0);
    f.window.set_pendulum(1);
    // The strobes give the second pendulum one and the same state, angle 0.5 and rate -1, so this
    // index needs no sorting.
    QCOMPARE(f.window.section_points()[2].y(), -1.0 * kDeg);  // the point at 200 degrees
    // Another drive, another section: the old points go.
    f.source.y = 3.0;
    f.window.set_drive(Drive::YShaking);
    QCOMPARE(f.window.section_points().size(), 0u);
}

// Until a pendulum is chosen the window stays on the last one, even when their number changes.
// Once chosen, the index is kept as long as it exists, and an index that does not exist is refused
// without changing the choice.
void TestGraphWindow::pendulum_count_follows_the_page() {
    FakeSource source;
    source.selector = true;
    source.count = 3;
    SampleMaker three(6), five(10);
    GraphWindow window(source);
    feed(source.samples, three, 0, 10, 3);
    window.refresh();
    QCOMPARE(window.pendulum(), 2);
    // The count and the samples change together before the refresh, and feed() begins with a
    // Restart. The window thus does not meet a count of 5 over states that hold 3 pendulums.
    source.count = 5;
    feed(source.samples, five, 0, 10, 5);
    window.refresh();
    QCOMPARE(window.pendulum(), 4);  // still the last
    // Sample 1 has t = 0.01, and the last of five pendulums swings with the factor 5.
    QCOMPARE(points(window.time_graph(Curve::Angle))[1].value, 5 * 0.1 * 0.01 * kDeg);
    window.set_pendulum(1);
    source.count = 3;
    feed(source.samples, three, 0, 10, 3);
    window.refresh();
    QCOMPARE(window.pendulum(), 1);  // the user's choice stays while it exists
    window.set_pendulum(7);          // no such pendulum: refused
    QCOMPARE(window.pendulum(), 1);
}

void TestGraphWindow::fit_brings_back_all_the_data() {
    Fixture f;
    feed(f.source.samples, f.maker, 0, 300);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCPAxis* t_axis = f.window.time_graph(Curve::Angle)->keyAxis();
    // A mouse press on the plot ends the automatic following of the run. Without it the refresh
    // below would move the range set by hand back to the data.
    QTest::mousePress(f.window.plot(Plot::Time), Qt::LeftButton);  // the user takes over
    QTest::mouseRelease(f.window.plot(Plot::Time), Qt::LeftButton);
    t_axis->setRange(100.0, 101.0);
    feed(f.source.samples, f.maker, 300, 310, 2, Kind::Step);
    f.window.refresh();
    QCOMPARE(t_axis->range().lower, 100.0);  // not following now
    f.window.fit(Plot::Time);
    QVERIFY(t_axis->range().lower <= 0.0);
    // 310 samples end at t = 0.01 · 309 = 3.09.
    QVERIFY(t_axis->range().upper >= 3.09);
    // The energy curve has its own axis rectangle, and its time axis must keep the same range as
    // that of the angles.
    QCOMPARE(f.window.time_graph(Curve::Energy)->keyAxis()->range(), t_axis->range());
}

void TestGraphWindow::saves_every_format_data() {
    QTest::addColumn<int>("plot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("magic");
    QTest::addColumn<bool>("shown");
    for (bool shown : {false, true}) {
        const char* s = shown ? "shown" : "never shown";
        QTest::addRow("time PNG, %s", s) << int(Plot::Time) << "t.png" << QByteArray("\x89PNG") << shown;
        // The upper-case ending checks that the format is chosen from the file name without regard
        // to case. The rows that are not shown save from a window that has not yet been laid out
        // on the screen.
        QTest::addRow("phase SVG, %s", s) << int(Plot::Phase) << "p.SVG" << QByteArray("<?xml") << shown;
        QTest::addRow("section PDF, %s", s) << int(Plot::Poincare) << "s.pdf" << QByteArray("%PDF") << shown;
    }
}

void TestGraphWindow::saves_every_format() {
    QFETCH(int, plot);
    QFETCH(QString, name);
    QFETCH(QByteArray, magic);
    QFETCH(bool, shown);
    Fixture f;
    feed(f.source.samples, f.maker, 0, 200);
    if (shown) {
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(name);
    QString error;
    QVERIFY2(f.window.save(static_cast<Plot>(plot), path, &error), qPrintable(error));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.size() > 1000);
    QVERIFY(bytes.startsWith(magic));
    // Hidden files are listed too, so a temporary file under a dotted name would also be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

// An ending without a known format and a folder that does not exist are both refused with a
// message that names the path. Neither attempt may leave a file or create the folder.
void TestGraphWindow::save_refuses_a_bad_path() {
    Fixture f;
    feed(f.source.samples, f.maker, 0, 10);
    QTemporaryDir dir;
    QString error;
    QVERIFY(!f.window.save(Plot::Time, dir.filePath(QStringLiteral("graph.jpg")), &error));
    QCOMPARE(error, QStringLiteral("'%1' は PNG, SVG, PDF のどれでもありません").arg(dir.filePath("graph.jpg")));
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/graph.png"));
    QVERIFY(!f.window.save(Plot::Time, missing, &error));
    QCOMPARE(error, QStringLiteral("'%1' に書き込めません").arg(missing));
    QVERIFY(QDir(dir.path()).isEmpty());
}

void TestGraphWindow::decimated_curves_light_what_every_sample_lights_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("samples");
    QTest::addColumn<bool>("wrapped");
    QTest::addColumn<double>("zoom");  // the part of the run the time axis shows
    QTest::newRow("sparse") << "smooth" << 300 << false << 1.0;
    QTest::newRow("dense") << "smooth" << 60'000 << false << 1.0;
    QTest::newRow("spikes, breaks, gaps") << "spikes, breaks, gaps" << 40'000 << false << 1.0;
    // At this zoom about 0.013 · 40,000 = 520 samples are in view, not far above one a column,
    // while the rest of the run lies outside the time axis.
    QTest::newRow("spikes, breaks, gaps, zoomed in") << "spikes, breaks, gaps" << 40'000 << false << 0.013;
    QTest::newRow("wrapped, slow") << "smooth" << 30'000 << true << 1.0;
    QTest::newRow("wrapped rotation") << "wrapped rotation" << 20'000 << true << 1.0;
}

// The time plot's curves, one column a stroke, light in a small plot the
// very pixels the polyline of every sample lights, column by column: every
// spike reached, every break and gap kept, at any zoom.
void TestGraphWindow::decimated_curves_light_what_every_sample_lights() {
    QFETCH(QString, kind);
    QFETCH(int, samples);
    QFETCH(bool, wrapped);
    QFETCH(double, zoom);
    Fixture f;
    feed_rough(f.source.samples, f.maker, samples, kind);
    QCustomPlot* plot = f.window.plot(Plot::Time);
    const int width = 360, height = 300;
    // The window is not shown here, so the layout is given its size by hand. It is the size of the
    // pixmaps below, which keeps the axis rectangle and the legends where the comparison expects
    // them.
    plot->setViewport(QRect(0, 0, width, height));
    f.window.set_wrapped(wrapped);
    int compared = 0;
    for (Curve c : {Curve::Angle, Curve::Rate, Curve::Energy, Curve::EnergyChange}) {
        // Shows one curve at a time, so that another curve drawn on top cannot hide its pixels.
        for (Curve other : {Curve::Angle, Curve::Rate, Curve::Energy, Curve::EnergyChange})
            f.window.show_curve(other, other == c);
        QCPGraph* g = f.window.time_graph(c);
        QPen solid = g->pen();
        solid.setStyle(Qt::SolidLine);  // the dashed drift as a line, to be compared pixel for pixel
        g->setPen(solid);
        f.window.fit(Plot::Time);
        if (zoom < 1.0) {
            const QCPRange r = g->keyAxis()->range();
            // Takes the stretch from 47% of the full range to 47% plus the zoom, so the curve
            // enters and leaves the plot at both sides.
            g->keyAxis()->setRange(r.lower + 0.47 * r.size(), r.lower + (0.47 + zoom) * r.size());
            g->valueAxis()->scaleRange(0.6);  // the curve leaves the plot at the top and bottom
        }
        const QImage decimated = plot->toPixmap(width, height).toImage();
        // The count depends on how the curves are drawn, so it has to be read before plain drawing
        // is switched on, and the full count below before it is switched off again.
        const int points = g->dataCount();
        f.window.set_plain_drawing(true);
        const QImage plain = plot->toPixmap(width, height).toImage();
        const int all = g->dataCount();
        f.window.set_plain_drawing(false);
        const QRect rect = g->keyAxis()->axisRect()->rect();
        std::vector<QRect> holes;
        // A legend covers part of the curve and carries a line in the curve's colour, so the
        // legends of the axis rectangles are cut out of the comparison.
        for (int i = 0; i < plot->legend->parentPlot()->axisRectCount(); ++i)
            for (QCPLegend* legend : plot->axisRect(i)->findChildren<QCPLegend*>()) holes.push_back(legend->outerRect());
        holes.push_back(plot->legend->outerRect());
        const auto d = lit_rows(decimated, g->pen().color(), rect, holes);
        const auto p = lit_rows(plain, g->pen().color(), rect, holes);
        for (std::size_t x = 0; x < d.size(); ++x) {
            if (d[x] == p[x]) continue;
            const auto extent = [](const std::vector<int>& rows) {
                // Gives the first and last lit row and their number, enough to tell a missed spike
                // from a hole in the stroke when a column differs.
                return rows.empty() ? QString("none") : QString("%1..%2 (%3)").arg(rows.front()).arg(rows.back()).arg(rows.size());
            };
            QFAIL(qPrintable(QStringLiteral("curve %1, column %2: decimated %3, plain %4").arg(int(c)).arg(x).arg(extent(d[x]), extent(p[x]))));
        }
        int lit = 0;
        for (const auto& rows : p) lit += static_cast<int>(rows.size());
        // Two empty images would agree as well, so a curve counts as compared only if it lit some
        // pixel. The check after the loop asks for this from all four.
        if (lit > 0) ++compared;
        // Shows that decimation took place at all: at full range, 40,000 samples must be drawn
        // with fewer than a quarter as many points. Short runs and the zoomed row are exempt,
        // having less to leave out.
        if (samples >= 30'000 && zoom == 1.0) QVERIFY2(points * 4 < all, qPrintable(QString("%1 of %2").arg(points).arg(all)));
    }
    QCOMPARE(compared, 4);
}

namespace {

// The line segments drawn in colour in a PDF's content streams (its paths'
// "x y m" and "x y l" in the stroke colour set by "r g b SCN" or "RG").
std::vector<QLineF> pdf_segments(const QByteArray& pdf, QColor colour) {
    // Reads a content stream as words and follows the current point through it: operands come
    // before their operator, so numbers are gathered until a word that is not a number arrives.
    // Thus "10 20 m 30 20 l" gives the segment from (10, 20) to (30, 20). Coordinates are taken as
    // written, without applying a transformation set in the stream.
    std::vector<QLineF> out;
    for (qsizetype at = pdf.indexOf("stream"); at >= 0; at = pdf.indexOf("stream", at + 1)) {
        // The search also finds the word inside "endstream", which begins no data.
        if (at >= 3 && pdf.mid(at - 3, 3) == "end") continue;
        qsizetype begin = at + 6;
        while (begin < pdf.size() && (pdf[begin] == '\r' || pdf[begin] == '\n')) ++begin;
        const qsizetype end = pdf.indexOf("endstream", begin);
        if (end < 0) break;
        const QByteArray data = pdf.mid(begin, end - begin);
        const qsizetype dictionary = pdf.lastIndexOf("<<", at);
        if (dictionary < 0 || !pdf.mid(dictionary, at - dictionary).contains("/FlateDecode")) continue;
        // qUncompress expects the unpacked length as four big-endian bytes ahead of the zlib data,
        // and a PDF stream does not have them. 0x00100000 is 1,048,576 bytes.
        QByteArray sized(4, '\0');
        sized[1] = 0x10;  // a first guess of 1 MiB; it grows as needed
        const QList<QByteArray> words = qUncompress(sized + data).simplified().split(' ');
        std::vector<double> numbers;
        QPointF current;
        bool in_colour = false;
        for (const QByteArray& w : words) {
            bool ok = false;
            const double v = w.toDouble(&ok);
            if (ok) {
                numbers.push_back(v);
                continue;
            }
            if ((w == "RG" || w == "SCN") && numbers.size() >= 3) {
                const auto n = numbers.size();
                // PDF colours run from 0 to 1 and are written with few digits, so they are scaled
                // to 255 and compared with a tolerance of 2. Operands are taken from the end of
                // the list, next to their operator.
                in_colour = std::abs(numbers[n - 3] * 255 - colour.red()) < 2 && std::abs(numbers[n - 2] * 255 - colour.green()) < 2 &&
                            std::abs(numbers[n - 1] * 255 - colour.blue()) < 2;
            } else if (w == "m" && numbers.size() >= 2) {
                current = QPointF(numbers[numbers.size() - 2], numbers.back());
            } else if (w == "l" && numbers.size() >= 2) {
                const QPointF next(numbers[numbers.size() - 2], numbers.back());
                if (in_colour) out.emplace_back(current, next);
                // The current point moves on for lines of other colours too, or the next line in
                // the wanted colour would start from the wrong place.
                current = next;
            }
            // An operator uses up its operands. Clearing after the unhandled ones as well keeps
            // their numbers out of the next path step.
            numbers.clear();
        }
    }
    return out;
}

// The energy's green, antialiased as an SVG renderer draws it.
bool greenish(QColor c) { return c.green() > c.red() + 25 && c.green() > c.blue() + 15; }

}  // namespace

// A double pendulum's run of 2 · 10^5 samples whose energy jumps from 1 J to
// 3 J at a commit halfway: its curve has no line between the two levels on
// the screen, in PNG, SVG and PDF alike.
void TestGraphWindow::a_break_stays_a_break_in_every_export() {
    Fixture f;
    views::History& h = f.source.samples;
    const int samples = 200'000, at = 100'000;
    for (int k = 0; k < samples; ++k) {
        // For k = 100,000 the time is that of k = 99,999, which is 999.99 s, so the two energies
        // stand at the same place on the time axis. A joining line would be vertical there.
        const double t = 0.01 * std::min(k, k == at ? at - 1 : k);  // the commit at the step's time
        const double e = (k < at ? 1.0 : 3.0) + 1e-4 * std::sin(t);
        h.take(f.maker.make(k == 0 ? Kind::Restart : k == at ? Kind::Break : Kind::Step, t, state_at(t), e));
    }
    for (Curve c : {Curve::Angle, Curve::Rate, Curve::EnergyChange}) f.window.show_curve(c, false);
    f.window.fit(Plot::Time);
    QCPGraph* energy = f.window.time_graph(Curve::Energy);
    const QColor green = energy->pen().color();
    QTemporaryDir dir;
    QString error;
    for (const char* name : {"break.png", "break.svg", "break.pdf"}) QVERIFY2(f.window.save(Plot::Time, dir.filePath(name), &error), qPrintable(error));
    // Where the break and the two levels are, at the size of the files.
    const double x = energy->keyAxis()->coordToPixel(0.01 * (at - 1));
    const double low = energy->valueAxis()->coordToPixel(1.0), high = energy->valueAxis()->coordToPixel(3.0);
    QVERIFY(std::fabs(low - high) > 100.0);
    // Passes if the seven columns around the break hold no curve colour between the two levels,
    // and if the curve is found at both levels beside them. Four pixels are left out at either end
    // for the width of the strokes themselves.
    const auto no_join = [&](const QImage& image, auto&& lit) {
        int below = 0, above = 0;
        for (int px = static_cast<int>(x) - 3; px <= static_cast<int>(x) + 3; ++px) {
            for (int py = static_cast<int>(std::min(low, high)) + 4; py < static_cast<int>(std::max(low, high)) - 4; ++py)
                if (lit(image.pixelColor(px, py))) return false;
        }
        for (int py = 0; py < image.height(); ++py) {
            // Five pixels to the left the curve must lie at the low level, and five to the right
            // at the high one, each within 3 pixels. Without this an image with no curve in it
            // would pass.
            below += lit(image.pixelColor(static_cast<int>(x) - 5, py)) && std::fabs(py - low) < 3;
            above += lit(image.pixelColor(static_cast<int>(x) + 5, py)) && std::fabs(py - high) < 3;
        }
        return below > 0 && above > 0;
    };
    QImage png(dir.filePath("break.png"));
    QCOMPARE(png.size(), QSize(800, 600));
    QVERIFY(no_join(png, [&](QColor c) { return c == green; }));
    QImage svg(800, 600, QImage::Format_ARGB32_Premultiplied);
    svg.fill(Qt::white);
    {
        // The braces end the painter before the image is read, since QPainter has to finish before
        // its device is used.
        QSvgRenderer renderer(dir.filePath("break.svg"));
        QVERIFY(renderer.isValid());
        QPainter painter(&svg);
        renderer.render(&painter, QRectF(0, 0, 800, 600));
    }
    // The renderer blends the edges of the line with the background, so the exact green need not
    // appear and a range of greens is accepted.
    QVERIFY(no_join(svg, greenish));
    QFile pdf(dir.filePath("break.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const std::vector<QLineF> lines = pdf_segments(pdf.readAll(), green);
    QVERIFY(lines.size() > 100);
    // Within a level the energy varies by 1e-4 J, which is hardly visible, while a line joining
    // the levels would climb the distance between them. The count above makes sure that the curve
    // was found in the file at all.
    for (const QLineF& l : lines) QVERIFY2(std::fabs(l.dy()) < 20.0, qPrintable(QString::number(l.dy())));
    // And on the screen: the curve's own points have the gap.
    const auto points = std::vector<QCPGraphData>(energy->data()->constBegin(), energy->data()->constEnd());
    for (std::size_t i = 1; i < points.size(); ++i)
        if (!std::isnan(points[i - 1].value) && !std::isnan(points[i].value))
            QVERIFY((points[i - 1].value < 2.0) == (points[i].value < 2.0));
}

// The section at a zoom is the points drawn one by one, each a disc, however
// the points came: before the zoom, after it, as the run went on.
void TestGraphWindow::the_density_image_is_the_points_drawn_one_by_one() {
    Fixture f;
    f.source.x = 1.0;
    f.window.set_drive(Drive::XShaking);
    views::History& h = f.source.samples;
    feed(h, f.maker, 0, 10);
    const auto strobe = [&](int k) {
        // The fractional parts of these multiples scatter the points over the plane in a fixed
        // order, so each run of the test sees the same ones. The angles span -200 to 200 degrees,
        // which puts some past the wrap.
        const double a = std::fmod(0.61803398875 * k, 1.0), b = std::fmod(0.7548776662 * k, 1.0);
        h.take(f.maker.make(Kind::Strobe, 10.0 + k, std::vector<double>{(a * 400.0 - 200.0) / kDeg, 0.1, std::sin(9 * b) + b, 0.2}, 1.0));
    };
    for (int k = 0; k < 3'000; ++k) strobe(k);
    f.window.show_plot(Plot::Poincare);
    f.window.set_pendulum(0);
    f.window.refresh();
    QCustomPlot* plot = f.window.plot(Plot::Poincare);
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(5, 5));  // the user takes the axes
    plot->xAxis->setRange(-120.0, 60.0);
    plot->yAxis->setRange(-0.4 * kDeg, 1.5 * kDeg);
    plot->replot();
    // These thousand come after the zoom and must be added to an image that already exists, while
    // the first 3,000 were there when it was made for the new axes.
    for (int k = 3'000; k < 4'000; ++k) strobe(k);
    f.window.refresh();
    const QImage image = f.window.density_image(Plot::Poincare);
    QVERIFY(!image.isNull());
    const QRect rect = plot->axisRect()->rect();
    const double ratio = image.devicePixelRatio();
    // Each point as it has always been drawn: a disc 4 pixels across,
    // antialiased, on the point's pixel; here the pixels it covers at least
    // to 40%, in the section's colour.
    std::vector<QPoint> disc;
    {
        QImage d(5, 5, QImage::Format_ARGB32_Premultiplied);
        d.fill(Qt::transparent);
        QPainter painter(&d);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 60, 160));
        painter.drawEllipse(QRectF(0.5, 0.5, 4.0, 4.0));
        painter.end();
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                if (qAlpha(d.pixel(x, y)) >= 100) disc.emplace_back(x - 2, y - 2);
    }
    QCOMPARE(disc.size(), 13u);
    QImage drawn(image.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    const std::vector<QPointF> points = f.window.section_points();
    QCOMPARE(points.size(), 4'000u);
    int inside = 0;
    for (const QPointF& q : points) {
        const int px = static_cast<int>(std::floor((plot->xAxis->coordToPixel(q.x()) - rect.left()) * ratio));
        const int py = static_cast<int>(std::floor((plot->yAxis->coordToPixel(q.y()) - rect.top()) * ratio));
        // A point whose own pixel lies outside is left out whole, even where its disc would reach
        // in. A disc whose centre is inside is clipped at the edge.
        if (px < 0 || py < 0 || px >= drawn.width() || py >= drawn.height()) continue;
        ++inside;
        for (const QPoint& d : disc)
            if (QRect(QPoint(), drawn.size()).contains(px + d.x(), py + d.y()))
                drawn.setPixelColor(px + d.x(), py + d.y(), QColor(0, 60, 160));
    }
    // Makes sure that the zoom leaves points on both sides of the edge, so that clipping is really
    // exercised.
    QVERIFY(inside > 1'000 && inside < 4'000);
    drawn.setDevicePixelRatio(ratio);
    QCOMPARE(image, drawn);
    // Shaded by density: the same pixels, darker where more points fell.
    f.window.set_density_shading(true);
    f.window.refresh();
    const QImage shaded = f.window.density_image(Plot::Poincare);
    QCOMPARE(shaded.size(), image.size());
    int darker = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            // Equal alpha at each pixel means that shading changes the colour of the section but
            // not its shape.
            QCOMPARE(qAlpha(shaded.pixel(x, y)), qAlpha(image.pixel(x, y)));
            // Transparent pixels have lightness 0 and must not count as dark, hence the test of
            // alpha first. The plain section colour has a lightness of (160 + 0) / 2 = 80, so a
            // pixel under 90 is about as dark as that or darker.
            darker += qAlpha(shaded.pixel(x, y)) && shaded.pixelColor(x, y).lightness() < 90;
        }
    QVERIFY(darker > 0);
}

// The phase portrait brought up to date piece by piece as the run goes on is
// the portrait built from all its samples at once.
void TestGraphWindow::the_portrait_built_as_samples_come_is_the_one_built_at_once() {
    Fixture f;
    views::History& h = f.source.samples;
    const auto step = [&](int k) {
        const double t = 0.01 * k;
        // Breaks fall at k = 700, 2200 and 3700, before the image is first built, and at 5200,
        // 6700 and 8200, while it is being brought up to date.
        h.take(f.maker.make(k == 0 ? Kind::Restart : k % 1500 == 700 ? Kind::Break : Kind::Step, t,
                            std::vector<double>{0.0, 2.9 * std::sin(0.7 * t) + 0.01 * t, 0.0, 3.0 * std::cos(1.3 * t)}, 1.0));
    };
    for (int k = 0; k < 4'000; ++k) step(k);
    f.window.show_plot(Plot::Phase);
    f.window.refresh();
    QCustomPlot* plot = f.window.plot(Plot::Phase);
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(5, 5));
    plot->xAxis->setRange(-200.0, 200.0);
    plot->yAxis->setRange(-250.0, 250.0);
    plot->replot();
    // Twenty batches of 250 samples, with a refresh after each. As the run grows, older samples
    // pass into lighter shades, so an update has to change pixels already drawn as well as add new
    // ones.
    for (int k = 4'000; k < 9'000; k += 250) {
        for (int j = k; j < k + 250; ++j) step(j);
        f.window.refresh();
    }
    const QImage piecewise = f.window.density_image(Plot::Phase);
    // Moving one axis away and back makes the window discard the image for the first ranges, so
    // what is read below is built from the 9,000 samples in one go.
    plot->xAxis->setRange(-100.0, 100.0);  // another zoom, built afresh...
    plot->replot();
    plot->xAxis->setRange(-200.0, 200.0);  // ...and back, built afresh again
    plot->replot();
    const QImage at_once = f.window.density_image(Plot::Phase);
    QVERIFY(!piecewise.isNull());
    QCOMPARE(piecewise, at_once);
    int lit = 0;
    for (int y = 0; y < at_once.height(); ++y)
        for (int x = 0; x < at_once.width(); ++x) lit += qAlpha(at_once.pixel(x, y)) != 0;
    // Rules out that the two images agree because little or nothing was drawn.
    QVERIFY(lit > 2'000);
}

// Over many points a zoom shows the image made for the old axes, moved onto
// the new ones, instead of building one at every step of the zoom; a file
// gets an image made for its axes all the same.
void TestGraphWindow::a_zoom_over_many_points_waits_for_the_axes_to_rest() {
    Fixture f;
    views::History& h = f.source.samples;
    double y[4] = {0.0, 0.0, 0.0, 0.0};
    page::Sample s = f.maker.make(Kind::Restart, 0.0, std::vector<double>(4, 0.0), 1.0);
    // The sample's state is a view of y and not a copy, so rewriting y in the loop is enough to
    // give the next sample its values, and no vector is made for each of the 250,000. The array
    // has to live as long as s is used.
    s.state = std::span<const double>(y, 4);
    for (int k = 0; k < 250'000; ++k) {
        y[1] = 2.0 * std::sin(0.0013 * k);
        y[3] = 2.0 * std::cos(0.0029 * k);
        s.kind = k == 0 ? Kind::Restart : Kind::Step;
        s.t = 0.01 * k;
        h.take(s);
    }
    f.window.show_plot(Plot::Phase);
    f.window.refresh();
    const QImage whole = f.window.density_image(Plot::Phase);
    QVERIFY(!whole.isNull());
    QCustomPlot* plot = f.window.plot(Plot::Phase);
    QTest::mouseClick(plot, Qt::LeftButton, {}, QPoint(5, 5));
    plot->xAxis->setRange(-30.0, 30.0);
    plot->replot();
    // QImage gives equal cache keys to copies sharing the same contents, so an equal key shows
    // that the window still holds the old image. Comparing pixels could not tell that from an
    // identical image built again.
    QCOMPARE(f.window.density_image(Plot::Phase).cacheKey(), whole.cacheKey());  // moved, not made anew
    QTemporaryDir dir;
    QString error;
    QVERIFY2(f.window.save(Plot::Phase, dir.filePath("zoom.png"), &error), qPrintable(error));
    const QImage zoomed = f.window.density_image(Plot::Phase);
    QVERIFY(zoomed.cacheKey() != whole.cacheKey());
    QVERIFY(zoomed != whole);
    plot->replot();  // made for these axes (at the screen's pixel ratio, if it is another)
    QVERIFY(f.window.density_image(Plot::Phase).cacheKey() != whole.cacheKey());
}

void TestGraphWindow::exports_draw_vectors_up_to_the_limit_data() {
    QTest::addColumn<int>("plot");
    QTest::addColumn<int>("points");
    QTest::addColumn<bool>("vectors");
    const int limit = static_cast<int>(GraphWindow::kVectorPoints);
    QTest::newRow("section at the limit") << int(Plot::Poincare) << limit << true;
    QTest::newRow("section past the limit") << int(Plot::Poincare) << limit + 1 << false;
    QTest::newRow("portrait at the limit") << int(Plot::Phase) << limit << true;
    QTest::newRow("portrait past the limit") << int(Plot::Phase) << limit + 1 << false;
}

// SVG and PDF draw each point as a vector up to the limit, the image above.
void TestGraphWindow::exports_draw_vectors_up_to_the_limit() {
    QFETCH(int, plot);
    QFETCH(int, points);
    QFETCH(bool, vectors);
    Fixture f;
    f.source.x = 1.0;
    f.window.set_drive(Drive::XShaking);
    f.window.show_plot(static_cast<Plot>(plot));
    f.window.refresh();
    views::History& h = f.source.samples;
    const bool section = static_cast<Plot>(plot) == Plot::Poincare;
    page::Sample s = f.maker.make(Kind::Restart, 0.0, std::vector<double>{0.0, 0.0, 0.0, 0.0}, 1.0);
    double y[4] = {0.0, 0.0, 0.0, 0.0};
    s.state = std::span<const double>(y, 4);
    h.take(s);
    // In the section the Restart is not a strobe, so all the points come from this loop. In the
    // portrait the Restart is the first point, so the loop runs one time fewer.
    for (int k = 1; k <= points - (section ? 0 : 1); ++k) {
        y[1] = std::sin(0.001 * k) * 2.0;
        y[3] = std::cos(0.0017 * k) * 2.0;
        s.kind = section ? Kind::Strobe : Kind::Step;
        s.t = 0.01 * k;
        h.take(s);
    }
    QCOMPARE(section ? h.strobes() : h.size(), static_cast<std::size_t>(points));
    QTemporaryDir dir;
    QString error;
    QVERIFY2(f.window.save(static_cast<Plot>(plot), dir.filePath("p.svg"), &error), qPrintable(error));
    QVERIFY2(f.window.save(static_cast<Plot>(plot), dir.filePath("p.pdf"), &error), qPrintable(error));
    QFile svg(dir.filePath("p.svg")), pdf(dir.filePath("p.pdf"));
    QVERIFY(svg.open(QIODevice::ReadOnly) && pdf.open(QIODevice::ReadOnly));
    const QByteArray svg_text = svg.readAll(), pdf_bytes = pdf.readAll();
    QCOMPARE(svg_text.contains("<image"), !vectors);
    QCOMPARE(pdf_bytes.contains("/Subtype /Image"), !vectors);
    // The section is drawn with circles, so their number has to grow with the points, while the
    // portrait joins its points and may need few polylines. Files past the limit are checked for
    // the embedded image alone.
    if (vectors) QVERIFY(svg_text.count(section ? "<circle" : "<polyline") > (section ? points / 2 : 0));
}

// An inverted pendulum's angles near 180 degrees split between the edges in
// (-180, 180] and stay together in [0, 360), in every plot.
void TestGraphWindow::wrap_centre_keeps_an_inverted_pendulum_together() {
    Fixture f;
    f.source.x = 1.0;
    f.window.set_drive(Drive::XShaking);
    f.window.refresh();
    views::History& h = f.source.samples;
    for (int k = 0; k < 400; ++k) {
        // The angle swings between 174 and 186 degrees. Around zero, 186 turns into -174 and the
        // points split between both edges; around a half turn the values stay as they are.
        const double a = (180.0 + 6.0 * std::sin(0.05 * k)) / kDeg;
        const std::vector<double> y{0.0, a, 0.0, 0.3};
        h.take(f.maker.make(k == 0 ? Kind::Restart : Kind::Step, 0.01 * k, y, 1.0));
        if (k % 10 == 0) h.take(f.maker.make(Kind::Strobe, 0.01 * k, y, 1.0));
    }
    f.window.set_wrapped(true);
    for (WrapCentre centre : {WrapCentre::Zero, WrapCentre::Half}) {
        f.window.set_wrap_centre(centre);
        QCOMPARE(f.window.wrap_centre(), centre);
        f.window.refresh();
        bool low = false, high = false;
        // Looks at the portrait and the section together: both must keep to 174 to 186 degrees in
        // the half-turn setting, and between them they must show both signs in the other.
        for (const auto& points : {f.window.phase_points(), f.window.section_points()})
            for (const QPointF& q : points) {
                low = low || q.x() < 0.0;
                high = high || q.x() > 0.0;
                if (centre == WrapCentre::Half) QVERIFY(q.x() >= 174.0 && q.x() <= 186.0);
            }
        QCOMPARE(low && high, centre == WrapCentre::Zero);
        const auto angle = points(f.window.time_graph(Curve::Angle));
        const bool gaps = std::any_of(angle.begin(), angle.end(), [](const QCPGraphData& d) { return std::isnan(d.value); });
        QCOMPARE(gaps, centre == WrapCentre::Zero);  // cut at each wrap, or none
        QVERIFY(f.window.time_graph(Curve::Angle)->name().contains(centre == WrapCentre::Zero ? "180°]" : "360°)"));
    }
}

// The drift is measured against the energy above the rest where the rest is
// known and not the start; elsewhere it is the plain change, and the axis
// says which it shows.
void TestGraphWindow::the_drift_axis_names_what_it_shows() {
    // Four samples a second apart with energies e0, e0 + 1, e0 + 2 and e0 + 3, and the given rest
    // energy on each. The fixture is returned by pointer because its window cannot be copied or
    // moved and refers to the source beside it.
    const auto run = [](double rest, double e0) {
        auto f = std::make_unique<Fixture>();
        for (int k = 0; k < 4; ++k) {
            page::Sample s = f->maker.make(k == 0 ? Kind::Restart : Kind::Step, k, state_at(k), e0 + k);
            s.rest_energy = rest;
            f->source.samples.take(s);
        }
        f->window.refresh();
        return f;
    };
    const QString relative = QStringLiteral("(E − E₀)/(E₀ − E_rest)");
    // E0 - E_rest = 2 - (-2) = 4, so the sample at k = 2 shows 2 / 4 = 0.5.
    auto known = run(-2.0, 2.0);  // (E - E0) / (E0 - E_rest) = k / 4
    QCOMPARE(points(known->window.time_graph(Curve::EnergyChange))[2].value, 0.5);
    QVERIFY(known->window.time_graph(Curve::EnergyChange)->valueAxis()->label().startsWith(relative));
    auto unknown = run(kNaN, 2.0);  // E - E0 = k
    QCOMPARE(points(unknown->window.time_graph(Curve::EnergyChange))[2].value, 2.0);
    QVERIFY(unknown->window.time_graph(Curve::EnergyChange)->valueAxis()->label().startsWith(QStringLiteral("ΔE = E − E₀ (J)")));
    // Here E0 - E_rest is 0 and cannot be a divisor, so the plain change of 3 J is shown for k =
    // 3.
    auto at_rest = run(2.0, 2.0);  // started at rest: the plain change
    QCOMPARE(points(at_rest->window.time_graph(Curve::EnergyChange))[3].value, 3.0);
    QVERIFY(at_rest->window.time_graph(Curve::EnergyChange)->name().startsWith(QStringLiteral("ΔE")));
    // A segment of each kind: the axis names both.
    page::Sample s = known->maker.make(Kind::Break, 4.0, state_at(4.0), 7.0);
    // The new segment starts at its own rest energy, 7, and so falls back to the plain change,
    // while the four samples before it keep the relative one.
    s.rest_energy = 7.0;
    known->source.samples.take(s);
    known->window.refresh();
    const QString both = known->window.time_graph(Curve::EnergyChange)->valueAxis()->label();
    QVERIFY2(both.contains(relative) && both.contains(QStringLiteral("ΔE")), qPrintable(both));
}

void TestGraphWindow::escape_and_ctrl_w_close_the_window() {
    Fixture f;
    feed(f.source.samples, f.maker, 0, 10);
    for (QKeySequence keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        f.window.show();
        f.window.activateWindow();
        // Key shortcuts go to the active window, so the test has to wait until this one is active
        // and not merely visible.
        QVERIFY(QTest::qWaitForWindowActive(&f.window));
        QTest::keySequence(&f.window, keys);
        QVERIFY2(!f.window.isVisible(), qPrintable(keys.toString()));
        QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 0);  // closed, not hidden: its data dropped
    }
}

// Widgets need a full application object and a windowing platform, so this main is used and not
// the one without a GUI.
QTEST_MAIN(TestGraphWindow)
#include "test_graph_window.moc"
