// SPDX-License-Identifier: GPL-3.0-or-later
// The graph window over a page made of samples: it opens and closes, shows
// the chosen pendulum, keeps gaps at Breaks, wraps and NaN energies, tells
// the history the section frequency of the chosen drive, and saves itself.
#include "views/graph_window.h"
#include "views_test_support.h"

#include <qcustomplot.h>

#include <QFile>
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

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDeg = 57.29577951308232;

// A run of a double pendulum's shape: theta_j = (j + 1) 0.1 t, omega_j = j + 1
// + t, energy 10 + t, so every value tells where it came from.
std::vector<double> state_at(double t, int n = 2) {
    std::vector<double> y(static_cast<std::size_t>(2 * n));
    for (int j = 0; j < n; ++j) {
        y[static_cast<std::size_t>(j)] = (j + 1) * 0.1 * t;
        y[static_cast<std::size_t>(n + j)] = j + 1 + t;
    }
    return y;
}

void feed(views::History& h, SampleMaker& m, int from, int to, int n = 2, Kind first = Kind::Restart) {
    for (int k = from; k < to; ++k) {
        const double t = 0.01 * k;
        h.take(m.make(k == from ? first : Kind::Step, t, state_at(t, n), 10.0 + t));
    }
}

// The graph's points in order.
std::vector<QCPGraphData> points(const QCPGraph* g) {
    return std::vector<QCPGraphData>(g->data()->constBegin(), g->data()->constEnd());
}

struct Fixture {
    FakeSource source;
    SampleMaker maker{4};
    GraphWindow window{source};
};

}  // namespace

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
};

void TestGraphWindow::opens_and_closes_dropping_its_costs() {
    Fixture f;
    f.source.x = 2.0;
    f.window.set_drive(Drive::XShaking);
    feed(f.source.samples, f.maker, 0, 100);
    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCOMPARE(f.window.windowTitle(), QStringLiteral("Graphs — Double Pendulum"));
    QVERIFY(!f.window.isModal());
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 100);
    QCOMPARE(f.source.samples.strobe_frequency(), 2.0);

    // The timer brings new samples in without being asked.
    feed(f.source.samples, f.maker, 100, 150, 2, Kind::Step);
    QTRY_COMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 150);

    QVERIFY(f.window.close());
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 0);
    QCOMPARE(f.source.samples.strobe_frequency(), 0.0);
    const std::uint64_t replots = f.window.replots();
    feed(f.source.samples, f.maker, 150, 200, 2, Kind::Step);
    QTest::qWait(3 * GraphWindow::kRefreshInterval);
    QCOMPARE(f.window.replots(), replots);  // closed: nothing read, nothing drawn
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 0);

    f.window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));
    QCOMPARE(f.window.time_graph(Curve::Angle)->dataCount(), 200);
    QCOMPARE(f.source.samples.strobe_frequency(), 2.0);
}

void TestGraphWindow::destroyed_with_its_page_while_shown() {
    // As a page holds it: a child window, destroyed after the page's history.
    struct PageWidget : QWidget {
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
    QCoreApplication::processEvents();
}

void TestGraphWindow::shows_the_chosen_pendulum_data() {
    QTest::addColumn<int>("pendulum");  // -1: the default
    QTest::addColumn<int>("shown");
    QTest::newRow("default: the last") << -1 << 1;
    QTest::newRow("first") << 0 << 0;
    QTest::newRow("second") << 1 << 1;
}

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
        QCOMPARE(angle[i].value, (shown + 1) * 0.1 * t * kDeg);
        QCOMPARE(rate[i].value, (shown + 1 + t) * kDeg);
        QCOMPARE(energy[i].value, 10.0 + t);
    }
    QVERIFY(f.window.time_graph(Curve::Rate)->name().contains(QStringLiteral("deg/s")));
    QVERIFY(f.window.time_graph(Curve::Angle)->name().contains(QString::number(shown + 1)));
    // The phase portrait shows the same pendulum.
    f.window.show_plot(Plot::Phase);
    QCOMPARE(f.window.phase_points().back().x(), (shown + 1) * 0.1 * 0.49 * kDeg);
}

void TestGraphWindow::momentum_in_the_hamilton_form() {
    FakeSource source;
    SampleMaker maker(4, true);
    GraphWindow window(source);
    feed(source.samples, maker, 0, 10);
    window.refresh();
    QCOMPARE(points(window.time_graph(Curve::Rate))[3].value, 2 + 0.03);  // p as it stands
    QVERIFY(window.time_graph(Curve::Rate)->name().contains(QStringLiteral("kg·m²/s")));
    QVERIFY(window.plot(Plot::Phase)->yAxis->label().contains(QStringLiteral("kg·m²/s")));
}

void TestGraphWindow::breaks_are_gaps_and_rebase_the_energy() {
    Fixture f;
    views::History& h = f.source.samples;
    h.take(f.maker.make(Kind::Restart, 0.0, state_at(0.0), 10.0));
    h.take(f.maker.make(Kind::Step, 0.1, state_at(0.1), 11.0));
    h.take(f.maker.make(Kind::Break, 0.1, state_at(0.5), 20.0));  // a commit at the same time
    h.take(f.maker.make(Kind::Step, 0.2, state_at(0.6), 25.0));
    f.window.refresh();
    for (Curve c : {Curve::Angle, Curve::Rate, Curve::Energy, Curve::EnergyChange}) {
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
    QCOMPARE(points(f.window.time_graph(Curve::EnergyChange)).back().value, 0.5);
}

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
    QCOMPARE(e.size(), 7u);
    for (int k : {0, 2, 3, 5}) {
        QVERIFY(std::isnan(e[static_cast<std::size_t>(k)].value));
        QVERIFY(std::isnan(rel[static_cast<std::size_t>(k)].value));
    }
    QCOMPARE(rel[4].value, 0.25);  // E0 is the first finite energy, 4
    QCOMPARE(rel[6].value, 0.5);
    QCOMPARE(points(f.window.time_graph(Curve::Angle)).size(), 7u);  // the motion has no gap
    f.window.plot(Plot::Time)->replot(QCustomPlot::rpImmediateRefresh);
    f.window.fit(Plot::Time);
    QVERIFY(std::isfinite(f.window.time_graph(Curve::Energy)->valueAxis()->range().size()));
    QVERIFY(!f.window.grab().isNull());
}

void TestGraphWindow::wrapped_angle_breaks_at_the_jump() {
    Fixture f;
    views::History& h = f.source.samples;
    // theta_2 passes 180 degrees between the second and third sample.
    const double degrees[] = {170.0, 178.0, 186.0, 194.0};
    for (int k = 0; k < 4; ++k)
        h.take(f.maker.make(k == 0 ? Kind::Restart : Kind::Step, 0.1 * k,
                            std::vector<double>{0.0, degrees[k] / kDeg, 0.0, 1.0}, 1.0));
    f.window.refresh();
    auto angle = points(f.window.time_graph(Curve::Angle));
    QCOMPARE(angle.size(), 4u);
    QCOMPARE(angle[3].value, 194.0);
    f.window.set_wrapped(true);
    angle = points(f.window.time_graph(Curve::Angle));
    QCOMPARE(angle.size(), 5u);
    QCOMPARE(angle[1].value, 178.0);
    QVERIFY(std::isnan(angle[2].value));
    QCOMPARE(angle[3].value, -174.0);
    QCOMPARE(angle[4].value, -166.0);
    QCOMPARE(points(f.window.time_graph(Curve::Rate)).size(), 4u);
    QVERIFY(f.window.time_graph(Curve::Angle)->name().contains(QStringLiteral("wrapped")));
}

void TestGraphWindow::follows_the_history_as_it_falls_off() {
    FakeSource source(100);
    SampleMaker maker(4);
    GraphWindow window(source);
    feed(source.samples, maker, 0, 60);
    window.refresh();
    QCOMPARE(window.time_graph(Curve::Angle)->dataCount(), 60);
    // Appended in pieces, the oldest falling off the history between them.
    for (int from = 60; from < 250; from += 37) {
        feed(source.samples, maker, from, std::min(from + 37, 250), 2, Kind::Step);
        window.refresh();
    }
    const auto angle = points(window.time_graph(Curve::Angle));
    QCOMPARE(angle.size(), 100u);
    QCOMPARE(angle.front().key, source.samples.sample(0).t);
    QCOMPARE(angle.back().key, 0.01 * 249);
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
    QCOMPARE(f.window.replots(), replots + 1);
}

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
    std::map<std::pair<int, int>, std::size_t> newest;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const int x = static_cast<int>(std::floor((plot->xAxis->coordToPixel(points[i].x()) - rect.left()) * ratio));
        const int y = static_cast<int>(std::floor((plot->yAxis->coordToPixel(points[i].y()) - rect.top()) * ratio));
        if (x >= 0 && y >= 0 && x < image.width() && y < image.height()) newest[{x, y}] = i;
    }
    QVERIFY(newest.size() > 100);
    int shades_seen = 0, last_lightness = 256;
    for (std::size_t i = 0; i < points.size(); ++i) {
        for (const auto& [pixel, n] : newest) {
            if (n != i) continue;
            const QColor c = image.pixelColor(pixel.first, pixel.second);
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
    const double now = drive == int(Drive::YShaking) ? 0.0
                       : drive == int(Drive::XShaking) ? 0.0
                       : pendulum == 0 ? 0.0 : 1.5;
    QCOMPARE(f.source.samples.strobe_frequency(), now);
}

void TestGraphWindow::section_shows_the_strobes_of_the_pendulum() {
    Fixture f;
    f.source.x = 1.0;
    f.window.set_drive(Drive::XShaking);
    f.window.refresh();
    views::History& h = f.source.samples;
    feed(h, f.maker, 0, 10);
    const double angles[] = {10.0, -20.0, 200.0};  // 200 shows as -160
    for (int k = 0; k < 3; ++k)
        h.take(f.maker.make(Kind::Strobe, k + 1.0, std::vector<double>{angles[k] / kDeg, 0.5, 3.0 * k, -1.0}, 1.0));
    f.window.show_plot(Plot::Poincare);
    f.window.set_pendulum(0);
    auto p = f.window.section_points();
    std::sort(p.begin(), p.end(), [](QPointF a, QPointF b) { return a.x() < b.x(); });  // by angle
    QCOMPARE(p.size(), 3u);
    QCOMPARE(p[0].x(), -160.0);
    QCOMPARE(p[0].y(), 6.0 * kDeg);
    QCOMPARE(p[1].x(), -20.0);
    QCOMPARE(p[2].x(), 10.0);
    QCOMPARE(p[2].y(), 0.0);
    f.window.set_pendulum(1);
    QCOMPARE(f.window.section_points()[2].y(), -1.0 * kDeg);  // the point at 200 degrees
    // Another drive, another section: the old points go.
    f.source.y = 3.0;
    f.window.set_drive(Drive::YShaking);
    QCOMPARE(f.window.section_points().size(), 0u);
}

void TestGraphWindow::pendulum_count_follows_the_page() {
    FakeSource source;
    source.selector = true;
    source.count = 3;
    SampleMaker three(6), five(10);
    GraphWindow window(source);
    feed(source.samples, three, 0, 10, 3);
    window.refresh();
    QCOMPARE(window.pendulum(), 2);
    source.count = 5;
    feed(source.samples, five, 0, 10, 5);
    window.refresh();
    QCOMPARE(window.pendulum(), 4);  // still the last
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
    QTest::mousePress(f.window.plot(Plot::Time), Qt::LeftButton);  // the user takes over
    QTest::mouseRelease(f.window.plot(Plot::Time), Qt::LeftButton);
    t_axis->setRange(100.0, 101.0);
    feed(f.source.samples, f.maker, 300, 310, 2, Kind::Step);
    f.window.refresh();
    QCOMPARE(t_axis->range().lower, 100.0);  // not following now
    f.window.fit(Plot::Time);
    QVERIFY(t_axis->range().lower <= 0.0);
    QVERIFY(t_axis->range().upper >= 3.09);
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
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary left
}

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

QTEST_MAIN(TestGraphWindow)
#include "test_graph_window.moc"
