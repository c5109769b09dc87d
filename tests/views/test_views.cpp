// SPDX-License-Identifier: GPL-3.0-or-later
// The views over the pages: what the pages hand them, and that a view never
// stops a page. The energy of every page's samples is kept without friction,
// drive and shaking in both forms; strobed samples land on t = k / f; an
// energy that cannot be computed shows as missing and raises nothing; a
// drawing that fails leaves the last whole picture; the readout measures the
// change from the latest commit that moved the energy; the trail starts anew
// after a commit or a drag.
#include "shell/gui_test_support.h"

#include "numeric/rk4.h"

#include <qcustomplot.h>

#include <QTest>

#include <cmath>
#include <vector>

namespace {

// Keeps every sample it is given.
struct Recorder : page::SampleSink {
    struct Kept {
        page::Sample::Kind kind;
        double t;
        std::vector<double> state;
        double energy;
    };
    std::vector<Kept> kept;
    double frequency = 0.0;
    void take(const page::Sample& s) override {
        kept.push_back({s.kind, s.t, {s.state.begin(), s.state.end()}, s.energy});
    }
    double strobe_frequency() const override { return frequency; }
    std::vector<Kept> of(page::Sample::Kind kind) const {
        std::vector<Kept> out;
        for (const Kept& k : kept)
            if (k.kind == kind) out.push_back(k);
        return out;
    }
};

// No friction, no drive, no shaking.
template <class S>
void quieten(S& s) {
    if constexpr (requires { s.friction1; }) {
        s.friction1 = s.friction2 = 0.0;
        s.torque_bias1 = s.torque_bias2 = 0.0;
        s.torque_amplitude1 = s.torque_amplitude2 = 0.0;
    } else {
        for (int i = 0; i < s.number; ++i) s.friction[i] = s.torque_bias[i] = s.torque_amplitude[i] = 0.0;
    }
    s.x_amplitude = s.y_amplitude = 0.0;
}

void quieten(TForm_Ondivar& w, const page::PageBase* p) {
    if (p == &w.dp) quieten(w.dp.system);
    if (p == &w.drp) quieten(w.drp.system);
    if (p == &w.sqrp) quieten(w.sqrp.system);
    if (p == &w.smrp) quieten(w.smrp.system);
    if (p == &w.cmp) quieten(w.cmp.system);
    if (p == &w.cmrp) quieten(w.cmrp.system);
}

bool has_colour(const QImage& picture, QColor colour) {
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixelColor(x, y) == colour) return true;
    return false;
}

const QColor kTrail(160, 190, 235);

}  // namespace

class TestViews : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    void form(page::PageBase* p, int item) {
        choose(p->controls().equations, item);
        QCOMPARE(p->hamilton(), item == 1);
    }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(QSize(900, 600));
        QVERIFY(w);
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    // Every page in both forms, left to itself, keeps the energy its samples
    // carry to the accuracy of the step over 300 steps; the samples start
    // with the restart the sink is given when it is added.
    void the_energy_is_kept_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("form");
        TForm_Ondivar probe;
        const std::vector<page::PageBase*> pages = pages_of(probe);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QString name = pages[i]->controls().image->objectName().mid(6);
            QTest::addRow("%s Lagrange", qPrintable(name)) << static_cast<int>(i) << 0;
            QTest::addRow("%s Hamilton", qPrintable(name)) << static_cast<int>(i) << 1;
        }
    }
    void the_energy_is_kept() {
        QFETCH(int, index);
        QFETCH(int, form);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        bring_to_front(p->controls().image);
        quieten(*w, p);
        this->form(p, 1 - form);
        this->form(p, form);
        start_by_hand(*p);
        Recorder recorder;
        p->add_sink(&recorder);
        for (int i = 0; i < 300; ++i) p->run_tick();
        p->remove_sink(&recorder);
        QCOMPARE(recorder.kept.front().kind, page::Sample::Kind::Restart);
        const std::vector<Recorder::Kept> steps = recorder.of(page::Sample::Kind::Step);
        QCOMPARE(steps.size(), std::size_t{300});
        const double e0 = recorder.kept.front().energy;
        QVERIFY(std::isfinite(e0));
        double drift = 0.0;
        for (const Recorder::Kept& k : steps) drift = std::max(drift, std::fabs(k.energy - e0));
        QVERIFY2(drift <= 1e-4 * std::max(1.0, std::fabs(e0)), qPrintable(QString::number(drift)));
        QCOMPARE(steps.back().state, entries(p->current_state(), p->dimension()));
        QVERIFY(errors->messages.isEmpty());
    }

    // A single pendulum chain driven by its torque: the strobed states at
    // t = k / f, f the drive's frequency, are those of an independent
    // integration that lands on k / f exactly (small steps of k / f / 200).
    void strobes_land_on_the_drive_period() {
        page::PageBase* p = &w->cmp;
        bring_to_front(p->controls().image);
        commit(w->Edit_CMPNumber, QStringLiteral("1"));
        commit(w->Edit_CMPiTorqueAmplitude, QStringLiteral("3"));
        commit(w->Edit_CMPiTorqueFrequency, QStringLiteral("0.7"));
        commit(w->Edit_CMPiFriction, QStringLiteral("0.2"));
        QCOMPARE(p->torque_frequency(0), 0.7);
        start_by_hand(*p);
        Recorder recorder;
        recorder.frequency = p->torque_frequency(0);
        p->add_sink(&recorder);
        for (int i = 0; i < 500; ++i) p->run_tick();
        const std::vector<Recorder::Kept> strobes = recorder.of(page::Sample::Kind::Strobe);
        QCOMPARE(strobes.size(), std::size_t{3});  // 5 s at 0.7 per unit time

        CMPSystem direct;
        cmp_set_number(&direct, 1);
        direct.torque_amplitude[0] = 3.0;
        direct.torque_frequency[0] = 0.7;
        direct.friction[0] = 0.2;
        std::vector<double> y(direct.initial, direct.initial + 2), next(2);
        double t = 0.0;
        for (std::size_t k = 0; k < strobes.size(); ++k) {
            const double at = static_cast<double>(k + 1) / 0.7;
            QCOMPARE(strobes[k].t, at);
            const double h = (at - t) / 200;
            for (int i = 0; i < 200; ++i) {
                rk4_step(&direct, h, 2, cmp_dvdt_lagrange, t + i * h, y.data(), next.data());
                y = next;
            }
            t = at;
            for (int j = 0; j < 2; ++j)
                QVERIFY2(std::fabs(strobes[k].state[static_cast<std::size_t>(j)] - y[static_cast<std::size_t>(j)]) < 1e-7,
                         qPrintable(QStringLiteral("strobe %1 entry %2").arg(k).arg(j)));
        }
        p->remove_sink(&recorder);
        QVERIFY(errors->messages.isEmpty());
    }

    // A mass matrix made singular in Hamilton's form: the readout shows the
    // energy as missing, no error box, the figure is drawn; the page still
    // draws and takes edits as it did.
    void an_energy_that_cannot_be_computed_is_missing_data() {
        QTest::addColumn<QString>("page");
        QTest::newRow("DP mass #2 = 0") << "DP";
        QTest::newRow("CMP last mass = 0") << "CMP";
    }
    void an_energy_that_cannot_be_computed_is_missing() {
        QFETCH(QString, page);
        page::PageBase* p = page == "DP" ? static_cast<page::PageBase*>(&w->dp) : &w->cmp;
        bring_to_front(p->controls().image);
        form(p, 1);
        PageViews& v = w->views_of(p);
        v.energy_view->trigger();
        QVERIFY(v.readout.text().contains(QStringLiteral("E = ")));
        QVERIFY(!v.readout.text().contains(QStringLiteral("—")));
        if (p == &w->dp) {
            commit(w->Edit_DP2Mass, QStringLiteral("0"));
        } else {
            choose(w->ComboBox_CMPi, w->cmp.system.number - 1);
            commit(w->Edit_CMPiMass, QStringLiteral("0"));
        }
        QVERIFY(errors->messages.isEmpty());
        QVERIFY(std::isnan(v.readout.energy()));
        QVERIFY(v.readout.text().contains(QStringLiteral("E = —")));
        paint_over(p->controls().image);
        p->run_redraw();
        QVERIFY(!painted_over(p->controls().image));
        QVERIFY(has_colour(p->controls().image->picture(), Qt::black));
        QVERIFY(errors->messages.isEmpty());
        if (p == &w->dp)
            commit(w->Edit_DP2Mass, QStringLiteral("1"));
        else
            commit(w->Edit_CMPiMass, QStringLiteral("1"));
        QVERIFY(std::isfinite(v.readout.energy()));
        QVERIFY(errors->messages.isEmpty());
    }

    // A mass of 1e300 cannot be drawn: its error box, and the picture is the
    // last whole one, readout included.
    void a_drawing_is_all_or_nothing() {
        bring_to_front(w->Image_DP);
        w->views_of(&w->dp).energy_view->trigger();
        const QImage before = w->Image_DP->picture();
        commit(w->Edit_DP2Mass, QStringLiteral("1e300"));
        QCOMPARE(errors->messages.size(), 1);
        QCOMPARE(w->Image_DP->picture(), before);
    }

    // The readout measures the change from the energy right after a commit
    // that moved it, and keeps measuring from the start across one that did
    // not; the trail starts anew after a commit, a drag and a Reset.
    void restarts_of_the_readout_and_the_trail() {
        page::PageBase* p = &w->dp;
        bring_to_front(p->controls().image);
        PageViews& v = w->views_of(p);
        v.energy_view->trigger();
        v.trail_view->trigger();
        start_by_hand(*p);
        for (int i = 0; i < 50; ++i) p->run_tick();
        QVERIFY(v.trail.poses() > 40);
        const double origin = v.readout.origin();
        commit(w->Edit_DP1Friction, QStringLiteral("0.02"));  // the energy stays: so does the origin
        QCOMPARE(v.readout.origin(), origin);
        QCOMPARE(v.trail.poses(), std::size_t{0});
        p->run_tick();
        commit(w->Edit_DP1Mass, QStringLiteral("2"));
        QCOMPARE(v.readout.origin(), v.readout.energy());
        QVERIFY(v.readout.origin() != origin);
        QVERIFY(v.readout.text().contains(QStringLiteral("ΔE/|E₀| = 0.00e+00")));
        for (int i = 0; i < 5; ++i) p->run_tick();
        QVERIFY(v.trail.poses() >= 5);
        const QPoint bob = at(w->dp.system.bob2_pos);
        QTest::mousePress(w->Image_DP, Qt::LeftButton, {}, bob);
        QTest::mouseMove(w->Image_DP, bob + QPoint(10, 0));
        QTest::mouseRelease(w->Image_DP, Qt::LeftButton, {}, bob + QPoint(10, 0));
        QVERIFY(v.trail.poses() <= 1);
        for (int i = 0; i < 5; ++i) p->run_tick();
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        QVERIFY(v.trail.poses() <= 1);
        QVERIFY(errors->messages.isEmpty());
    }

    // The double pendulum, Reset, running; after 50 s mass #2 = 2 is
    // committed, and 50 s later the graph window opens and fits: the energy
    // curve has no line from the old level to the new one, in the plotted
    // points as in a PNG of them.
    void a_break_in_a_long_history_stays_a_break() {
        page::PageBase* p = &w->dp;
        bring_to_front(p->controls().image);
        start_by_hand(*p);
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        for (int i = 0; i < 5'000; ++i) p->run_tick();
        const double before = w->views_of(p).samples.sample(w->views_of(p).samples.size() - 1).energy;
        commit(w->Edit_DP2Mass, QStringLiteral("2"));
        const double after = w->views_of(p).samples.sample(w->views_of(p).samples.size() - 1).energy;
        QVERIFY(std::fabs(after - before) > 1.0);
        for (int i = 0; i < 5'000; ++i) p->run_tick();
        PageViews& v = w->views_of(p);
        v.graphs_view->trigger();
        views::GraphWindow* graphs = v.graph_window();
        QVERIFY(graphs && QTest::qWaitForWindowExposed(graphs));
        graphs->fit(views::GraphWindow::Plot::Time);
        graphs->plot(views::GraphWindow::Plot::Time)->replot();
        const QCPGraph* energy = graphs->time_graph(views::GraphWindow::Curve::Energy);
        const double middle = 0.5 * (before + after);
        int strokes = 0;
        for (auto it = energy->data()->constBegin(); it + 1 != energy->data()->constEnd(); ++it) {
            if (std::isnan(it->value) || std::isnan((it + 1)->value)) continue;
            ++strokes;
            QVERIFY2((it->value < middle) == ((it + 1)->value < middle),
                     qPrintable(QStringLiteral("joined at t = %1").arg(it->key)));
        }
        QVERIFY(strokes > 100);
        QVERIFY(errors->messages.isEmpty());
        graphs->close();
    }

    // With one pendulum the parallel-multiple page traces pendulum 1.
    void one_parallel_pendulum_is_traced() {
        page::PageBase* p = &w->smrp;
        bring_to_front(p->controls().image);
        commit(w->Edit_SMRPNumber, QStringLiteral("1"));
        w->views_of(p).trail_view->trigger();
        start_by_hand(*p);
        for (int i = 0; i < 40; ++i) p->run_tick();
        QVERIFY(has_colour(p->controls().image->picture(), kTrail));
        QVERIFY(errors->messages.isEmpty());
    }
};

QTEST_MAIN(TestViews)
#include "test_views.moc"
