// SPDX-License-Identifier: GPL-3.0-or-later
// The views over the pages: what the pages hand them, and that a view never
// stops a page. The energy of every page's samples is kept without friction,
// drive and shaking in both forms; strobed samples land on t = k / f; an
// energy that cannot be computed shows as missing and raises nothing; a
// drawing that fails leaves the last whole picture; the readout measures the
// drift from the last restart or commit that moved the energy, shown or not,
// against the energy above rest and named for what it is; the trail starts
// anew after a commit or a drag.
#include "shell/gui_test_support.h"

#include "files/records.h"

#include "numeric/rk4.h"
#include "views_test_support.h"

#include <qcustomplot.h>

#include <QTest>

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Keeps every sample it is given.
struct Recorder : page::SampleSink {
    struct Kept {
        page::Sample::Kind kind;
        double t;
        std::vector<double> state;
        double energy;
        double rest;
    };
    std::vector<Kept> kept;
    double frequency = 0.0;
    void take(const page::Sample& s) override {
        kept.push_back({s.kind, s.t, {s.state.begin(), s.state.end()}, s.energy, s.rest_energy});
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
    // energy as missing, no error box, the figure is drawn; the page goes on
    // drawing and taking edits.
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
        QCOMPARE(v.readout.drift().value, 0.0);
        QVERIFY2(v.readout.text().contains(QStringLiteral(" = 0.00e+00\n")), qPrintable(v.readout.text()));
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

    // E0 is the energy at the last restart, or right after the last commit
    // that moved the energy, whether the readout was shown then or not: run
    // with the readout on from the start, and again with it switched on only
    // at the end, each page shows the same E0 and drift; with the readout
    // switched on late, the old E0 was the energy at that moment.
    void e0_is_kept_while_the_readout_is_off_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("commit");
        TForm_Ondivar probe;
        const std::vector<page::PageBase*> pages = pages_of(probe);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const QString name = pages[i]->controls().image->objectName().mid(6);
            QTest::addRow("%s since Reset", qPrintable(name)) << static_cast<int>(i) << false;
            QTest::addRow("%s since a commit", qPrintable(name)) << static_cast<int>(i) << true;
        }
    }
    void e0_is_kept_while_the_readout_is_off() {
        QFETCH(int, index);
        QFETCH(bool, commit);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        bring_to_front(p->controls().image);
        PageViews& v = w->views_of(p);
        start_by_hand(*p);
        // One run: Reset, 100 ticks, a gravity that moves the energy (or
        // one that does not), 100 ticks; the readout's E0, energy and drift
        // after it, and its drift line drawn then.
        struct Seen {
            double origin, energy, drift;
            QString line;
        };
        auto run = [&](bool shown_from_the_start) {
            ::commit(p->controls().gravity, QStringLiteral("9.80665"));
            if (shown_from_the_start) v.energy_view->setChecked(true);
            QTest::mouseClick(p->controls().reset_button, Qt::LeftButton);
            for (int i = 0; i < 100; ++i) p->run_tick();
            ::commit(p->controls().gravity, commit ? QStringLiteral("9") : QStringLiteral("9.80665"));
            for (int i = 0; i < 100; ++i) p->run_tick();
            v.energy_view->setChecked(true);
            p->run_redraw();
            const Seen seen{v.readout.origin(), v.readout.energy(), v.readout.drift().value,
                            v.readout.text().split(u'\n').value(1)};
            v.energy_view->setChecked(false);
            return seen;
        };
        Recorder recorder;  // the energies the page hands out, for E0
        p->add_sink(&recorder);
        const Seen on = run(true);
        const double e0 = commit ? recorder.of(page::Sample::Kind::Break).back().energy
                                 : recorder.of(page::Sample::Kind::Restart).back().energy;
        recorder.kept.clear();
        const Seen late = run(false);
        p->remove_sink(&recorder);
        QCOMPARE(on.origin, e0);
        QVERIFY(on.energy != e0);  // the energy drifted (friction) after E0
        QCOMPARE(late.origin, on.origin);
        QCOMPARE(late.energy, on.energy);
        QCOMPARE(late.drift, on.drift);
        QCOMPARE(late.line, on.line);
        QVERIFY(errors->messages.isEmpty());
    }

    // Every page knows its energy at rest: from its default start the
    // readout shows the drift above rest, a finite relative number (the
    // parallel-multiple page's E0 of about -1e-15 included); started at its
    // rest, the pendulums stay there and the plain change shows 0.
    void the_drift_is_measured_above_rest_data() {
        rows_of_every_system();
    }
    void the_drift_is_measured_above_rest() {
        QFETCH(int, index);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        PageViews& v = w->views_of(p);
        v.energy_view->setChecked(true);
        start_by_hand(*p);
        for (int i = 0; i < 50; ++i) p->run_tick();
        page::EnergyDrift drift = v.readout.drift();
        QVERIFY(drift.relative);
        QVERIFY(std::isfinite(drift.value) && std::fabs(drift.value) < 1.0);
        QVERIFY(v.readout.text().contains(QStringLiteral("drift above rest")));

        Pose rest;
        files::Setup setup = p->setup();
        sim::Record record(*setup.system);
        files::apply(setup, record);
        const Rest r = p->system_info().rest(record.model());
        QVERIFY(r.stable());
        rest.angles = r.angles;
        rest.rates.assign(r.angles.size(), 0.0);
        p->set_initial_pose(rest.angles, rest.rates);
        for (int i = 0; i < 50; ++i) p->run_tick();
        drift = v.readout.drift();
        QVERIFY(!drift.relative);
        QVERIFY2(std::fabs(drift.value) < 1e-9, qPrintable(QString::number(drift.value)));
        QVERIFY(v.readout.text().contains(QStringLiteral("change ΔE")));
        QVERIFY(errors->messages.isEmpty());
    }

    // The readout warns when the fixed step times the highest frequency of
    // the modes is past RK4's bound 2 sqrt 2, just past it and not just
    // below, and names a step that is stable; with an adaptive integrator
    // there is nothing to warn of.
    void the_fixed_step_is_warned_of_past_its_bound_data() {
        rows_of_every_system();
    }
    void the_fixed_step_is_warned_of_past_its_bound() {
        QFETCH(int, index);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        PageViews& v = w->views_of(p);
        v.energy_view->setChecked(true);
        sim::Record record(p->system_info());
        files::apply(p->setup(), record);
        const double omega = p->system_info().highest_frequency(record.model());
        const double bound = kRK4StabilityLimit / omega;
        for (const auto& [factor, warned] : {std::pair{1.0001, true}, {0.9999, false}}) {
            ::commit(p->controls().step, real_to_text(bound * factor));
            p->run_redraw();
            const QString warning = v.readout.stability_warning(false);
            QCOMPARE(!warning.isEmpty(), warned);
            QCOMPARE(v.readout.text().contains(QStringLiteral("不安定")), warned);
            if (warned) {
                const double stable =
                    QRegularExpression(QStringLiteral("は ([0-9.e+-]+) 以下")).match(warning).captured(1).toDouble();
                QVERIFY2(stable > 0.99 * bound && stable <= bound, qPrintable(warning));
            }
        }
        ::commit(p->controls().step, real_to_text(2.0 * bound));
        p->choose_integrator(IntegratorKind::DormandPrince54);
        p->run_redraw();
        QVERIFY(!v.readout.text().contains(QStringLiteral("不安定")));
        QVERIFY(errors->messages.isEmpty());
    }

    // The case as it was met: the double rigid pendulum, Reset, Active,
    // 1077 ticks, then Show energy: E0 is the energy at Reset (13.8687, as
    // ondivar-run computes it), not the 8.3869 of t = 10.77.
    void e0_of_a_readout_switched_on_late() {
        page::PageBase* p = &w->drp;
        bring_to_front(p->controls().image);
        PageViews& v = w->views_of(p);
        QTest::mouseClick(w->Button_DRPReset, Qt::LeftButton);
        start_by_hand(*p);
        for (int i = 0; i < 1077; ++i) p->run_tick();
        v.energy_view->trigger();
        QCOMPARE(v.readout.origin(), 13.868697431446115);
        QCOMPARE(v.readout.energy(), 8.386899106903394);
        QVERIFY2(v.readout.text().startsWith(QStringLiteral("t = 10.77   E = 8.3868991   ")), qPrintable(v.readout.text()));
        Recorder now;  // the system's energy at rest, as the page hands it out
        p->add_sink(&now);
        p->remove_sink(&now);
        const page::EnergyDrift drift = page::energy_drift(8.386899106903394, 13.868697431446115, now.kept[0].rest);
        QCOMPARE(v.readout.drift().value, drift.value);
        QCOMPARE(v.readout.drift().relative, drift.relative);
        QVERIFY(errors->messages.isEmpty());
    }

    // What the readout shows, from samples made by hand: the drift against
    // the energy above rest, named so, when the rest energy is known and
    // the run did not start at rest; the plain change, named so, when it
    // started at rest or the rest energy is not known; a missing energy as
    // "—"; an adaptive integrator's substeps in the singular or the plural.
    void the_readout_names_its_drift_data() {
        QTest::addColumn<double>("e0");
        QTest::addColumn<double>("rest");
        QTest::addColumn<double>("e");
        QTest::addColumn<int>("substeps");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("third");
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const QString rk4 = QStringLiteral("Runge-Kutta 4");
        // The double rigid pendulum's run above with its rest energy below
        // zero: -0.31 of the energy above rest.
        QTest::newRow("above rest") << 13.868697431446115 << -3.9 << 8.386899106903394 << 0
                                    << "drift above rest ΔE/(E₀ − E_rest) = -3.09e-01" << rk4;
        // The parallel-multiple start, whose energy is about 0: the drift
        // is against the energy above rest, not against |E0|.
        QTest::newRow("E0 near zero") << -1.3322676295501878e-15 << -40.0 << -3.5188045653751066 << 0
                                      << "drift above rest ΔE/(E₀ − E_rest) = -8.80e-02" << rk4;
        QTest::newRow("started at rest") << -40.0 << -40.0 << -39.5 << 0 << "change ΔE = E − E₀ = 5.00e-01" << rk4;
        QTest::newRow("rest not known") << 13.868697431446115 << nan << 8.386899106903394 << 0
                                        << "change ΔE = E − E₀ = -5.48e+00" << rk4;
        QTest::newRow("energy missing") << 13.868697431446115 << -3.9 << nan << 0
                                        << "drift above rest ΔE/(E₀ − E_rest) = —" << rk4;
        QTest::newRow("one substep") << 1.0 << 0.0 << 1.0 << 1 << "drift above rest ΔE/(E₀ − E_rest) = 0.00e+00"
                                     << "Runge-Kutta 4: 1 substep in the last step";
        QTest::newRow("substeps") << 1.0 << 0.0 << 1.0 << 3 << "drift above rest ΔE/(E₀ − E_rest) = 0.00e+00"
                                  << "Runge-Kutta 4: 3 substeps in the last step";
    }
    void the_readout_names_its_drift() {
        QFETCH(double, e0);
        QFETCH(double, rest);
        QFETCH(double, e);
        QFETCH(int, substeps);
        QFETCH(QString, second);
        QFETCH(QString, third);
        EnergyReadout readout;
        SampleMaker maker(4);
        page::Sample start = maker.make(page::Sample::Kind::Restart, 0.0, 0.0, e0);
        start.rest_energy = rest;
        readout.take(start);
        page::Sample step = maker.make(page::Sample::Kind::Step, 0.01, 0.1, e);
        step.rest_energy = rest;
        readout.take(step);
        QImage picture(600, 100, QImage::Format_ARGB32);
        {
            Canvas canvas(picture, w->Image_DP->font());
            page::Drawing drawing;
            drawing.t = 0.01;
            drawing.integrator = "Runge-Kutta 4";
            drawing.adaptive = substeps > 0;
            drawing.substeps = substeps;
            readout.draw_over(canvas, drawing);
        }
        const QStringList lines = readout.text().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], second);
        QCOMPARE(lines[2], third);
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

    // On its timer a page draws no more pictures than the screen shows
    // frames, while it takes every step and the trail keeps every pose; once
    // stopped, the picture shows the last tick's moment or the state after
    // it, never an earlier one.
    void a_running_page_draws_what_the_screen_shows() {
        page::PageBase* p = &w->dp;
        ImageView* image = p->controls().image;
        bring_to_front(image);
        PageViews& v = w->views_of(p);
        v.trail_view->trigger();
        v.energy_view->trigger();
        commit(w->Edit_DPWait, QStringLiteral("10"));
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        struct PaintCounter : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) ++paints;
                return false;
            }
        } counter;
        QCoreApplication::processEvents();
        image->installEventFilter(&counter);
        QElapsedTimer wall;
        wall.start();
        QTest::mouseClick(p->controls().start_button, Qt::LeftButton);
        QTest::qWait(700);
        QTest::mouseClick(p->controls().start_button, Qt::LeftButton);
        const double ms = static_cast<double>(wall.elapsed());
        image->removeEventFilter(&counter);
        const int steps = p->steps_taken();
        const double hz = image->screen() ? image->screen()->refreshRate() : 60.0;
        QVERIFY2(steps > 10, qPrintable(QString::number(steps)));
        QVERIFY2(counter.paints <= ms * std::clamp(hz, 20.0, 1000.0) / 1000.0 + 3,
                 qPrintable(QStringLiteral("%1 paints in %2 ms, %3 steps").arg(counter.paints).arg(ms).arg(steps)));
        QVERIFY2(v.trail.poses() >= static_cast<std::size_t>(steps),
                 qPrintable(QStringLiteral("%1 poses, %2 steps").arg(v.trail.poses()).arg(steps)));
        QTest::qWait(100);
        const double step = w->dp.system.step;
        const QString text = v.readout.text();
        QVERIFY2(text.startsWith(QStringLiteral("t = %1 ").arg(p->time(), 0, 'f', 2)) ||
                     text.startsWith(QStringLiteral("t = %1 ").arg(p->time() - step, 0, 'f', 2)),
                 qPrintable(QStringLiteral("at t = %1 the picture shows %2").arg(p->time()).arg(text)));
        v.trail_view->trigger();
        v.energy_view->trigger();
        QVERIFY(errors->messages.isEmpty());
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
