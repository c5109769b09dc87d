// SPDX-License-Identifier: GPL-3.0-or-later
// The "Multiple Rigid Pendulum" page driven through its widgets: the chain's
// drawing, the per-pendulum edits and the caches they refresh, the angle in
// degrees, the pair tab, the chain a new number gives, the drag of a body
// about its own hinge, and the energy the readout shows in either form. What
// the selector and the number edit do alike on every page is tested with the
// other pages.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <vector>

namespace {

// The per-pendulum edits whose value enters a cache of the chain.
struct CachedEdit {
    const char* name;
    QLineEdit* Ui::TForm_Ondivar::*edit;
    Vector CMRPSystem::*field;
};
const CachedEdit kCachedEdits[] = {
    {"mass", &Ui::TForm_Ondivar::Edit_CMRPiMass, &CMRPSystem::mass},
    {"length", &Ui::TForm_Ondivar::Edit_CMRPiLength, &CMRPSystem::length},
    {"inertia", &Ui::TForm_Ondivar::Edit_CMRPiInertia, &CMRPSystem::inertia},
    {"distance", &Ui::TForm_Ondivar::Edit_CMRPi1Distance, &CMRPSystem::distance},
};

}  // namespace

class TestCMRPPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    CMRPSystem& s() { return w->cmrp.system; }
    QImage picture() const { return w->Image_CMRP->picture(); }
    // As the timer's binding calls it: through the guard.
    void tick() {
        guarded([&] { w->cmrp.Timer_CMRPTimer(w->cmrp.Timer_CMRP); });
    }
    void redraw() {
        guarded([&] { w->cmrp.Timer_CMRPTimer(nullptr); });
    }
    void choose(int item) { ::choose(w->ComboBox_CMRPi, item); }
    void start() { start_by_hand(w->cmrp); }
    bool pair_tab_enabled() const {
        const bool enabled = w->PageControl_CMRPi1->isTabEnabled(w->PageControl_CMRPi1->indexOf(w->TabSheet_CMRPi1));
        return enabled && w->TabSheet_CMRPi1->isEnabled();
    }
    // The caches as the chain's parameters make them: S_i summed from i down
    // the chain, J_i = m_i l_i l_i + I_i + S_{i+1} d_i d_i.
    void caches_are_current() {
        const int n = s().number;
        for (int i = 0; i <= n; ++i) {
            double tail = 0.0;
            for (int j = i; j < n; ++j) tail += s().mass[j];
            QCOMPARE(s().tail_mass[i], tail);
        }
        for (int i = 0; i < n; ++i)
            QCOMPARE(s().mass_diagonal[i], s().mass[i] * s().length[i] * s().length[i] + s().inertia[i] +
                                               s().tail_mass[i + 1] * s().distance[i] * s().distance[i]);
    }
    static bool near(Point p, double x, double y) { return std::fabs(p.x - x) < 1e-9 && std::fabs(p.y - y) < 1e-9; }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(&TForm_Ondivar::TabSheet_CMRP, &TForm_Ondivar::Image_CMRP, QSize(480, 480));
        QVERIFY(w);
        QCOMPARE(w->Image_CMRP->size(), QSize(480, 480));
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    void edits_show_the_defaults_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        const char* rows[][2] = {
            {"Edit_CMRPNumber", "6"},         {"Edit_CMRPiMass", "1"},
            {"Edit_CMRPiLength", "0.5"},      {"Edit_CMRPi1Distance", "1"},
            {"Edit_CMRPi1Angle", "30"},       {"Edit_CMRPiInertia", "0.1"},
            {"Edit_CMRPiFriction", "0.01"},   {"Edit_CMRPiTorqueBias", "0"},
            {"Edit_CMRPiTorqueAmplitude", "0"}, {"Edit_CMRPiTorqueFrequency", "0.5"},
            {"Edit_CMRPXAmplitude", "0"},     {"Edit_CMRPXFrequency", "1"},
            {"Edit_CMRPYAmplitude", "0"},     {"Edit_CMRPYFrequency", "20"},
            {"Edit_CMRPGravity", "9.80665"},  {"Edit_CMRPStep", "0.01"},
            {"Edit_CMRPScale", "1"},          {"Edit_CMRPWait", "10"},
        };
        for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
    }
    void edits_show_the_defaults() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        auto* e = w->TabSheet_CMRP->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        QCOMPARE(e->text(), text);
        QCOMPARE(items_of(w->ComboBox_CMRPi), items_for(6));
        QCOMPARE(w->ComboBox_CMRPi->currentIndex(), 0);
        QVERIFY(pair_tab_enabled());
        QCOMPARE(w->ComboBox_CMRPdvdt->currentText(), QStringLiteral("Lagrange"));
        QCOMPARE(w->Button_CMRPAnim->text(), QStringLiteral("Active"));
        QVERIFY(errors->messages.isEmpty());
    }

    // px = 480 / 12 = 40. Every body hangs straight down, its centre 20 px
    // below its hinge; hinge i + 1 lies 40 px from hinge i at (i + 1) x 30
    // degrees. Every circle has radius 0.02 x 6 x 40 = 4.8.
    void draws_the_default_chain() {
        const QImage p = picture();
        Point hinge{240, 240};
        for (int i = 0; i < 6; ++i) {
            QVERIFY2(near(s().hinge_points[i], hinge.x, hinge.y), qPrintable(QString::number(i)));
            QVERIFY2(near(s().center_points[i], hinge.x, hinge.y + 20), qPrintable(QString::number(i)));
            const double towards = (i + 1) * page::kPi / 6;
            hinge = {hinge.x + 40 * std::sin(towards), hinge.y + 40 * std::cos(towards)};
        }
        // The first and the last circle, where no line crosses the middle row.
        QVERIFY(ring(p, s().center_points[0], 4.8));
        QVERIFY(ring(p, s().center_points[5], 4.8));
        // Body 0 straight down from the pivot to its centre; the hinge line
        // from hinge 2 to hinge 3 level at y = 294.
        for (int y = 241; y < 256; y += 2) QVERIFY2(is_black(p, 240, y), qPrintable(QString::number(y)));
        for (int x = 298; x < 332; x += 3) QVERIFY2(is_black(p, x, 294), qPrintable(QString::number(x)));
        QVERIFY(is_white(p, 240, 272));  // below body 0's circle
        QVERIFY(is_white(p, 240, 230));  // above the pivot
        QVERIFY(is_white(p, 314, 270));  // inside the arc of the hinges
        QVERIFY(errors->messages.isEmpty());
    }

    // Which commits redraw: what shapes a body or places the next one, the
    // scale, the excitation and the number do; friction, torques, gravity,
    // step and wait do not.
    void the_redraw_column_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("redraws");
        const std::pair<const char*, bool> rows[] = {
            {"Edit_CMRPNumber", true},            {"Edit_CMRPiMass", true},
            {"Edit_CMRPiLength", true},           {"Edit_CMRPi1Distance", true},
            {"Edit_CMRPi1Angle", true},           {"Edit_CMRPiInertia", true},
            {"Edit_CMRPiFriction", false},        {"Edit_CMRPiTorqueBias", false},
            {"Edit_CMRPiTorqueAmplitude", false}, {"Edit_CMRPiTorqueFrequency", false},
            {"Edit_CMRPXAmplitude", true},        {"Edit_CMRPXFrequency", true},
            {"Edit_CMRPYAmplitude", true},        {"Edit_CMRPYFrequency", true},
            {"Edit_CMRPGravity", false},          {"Edit_CMRPStep", false},
            {"Edit_CMRPScale", true},             {"Edit_CMRPWait", false},
        };
        for (const auto& [edit, redraw] : rows) QTest::newRow(edit) << edit << redraw;
    }
    void the_redraw_column() {
        QFETCH(QString, edit);
        QFETCH(bool, redraws);
        auto* e = w->TabSheet_CMRP->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        QCOMPARE(::redraws(e, w->Image_CMRP), redraws);
        QVERIFY(errors->messages.isEmpty());
    }

    // With "pendulum #3" current, 2 goes into entry 2 of the field only, and
    // the caches follow every parameter they depend on.
    void a_cached_parameter_of_one_pendulum_data() {
        QTest::addColumn<int>("row");
        for (int i = 0; i < 4; ++i) QTest::newRow(kCachedEdits[i].name) << i;
    }
    void a_cached_parameter_of_one_pendulum() {
        QFETCH(int, row);
        const CachedEdit& e = kCachedEdits[row];
        std::vector<double> expected = entries(s().*e.field, 6);
        choose(2);
        commit(w.get()->*e.edit, QStringLiteral("2"));
        expected[2] = 2.0;
        QCOMPARE(entries(s().*e.field, 6), expected);
        caches_are_current();
        QVERIFY(errors->messages.isEmpty());
    }

    // A mass of 2 on pendulum #3 doubles its circle alone.
    void a_heavier_body_is_drawn_larger() {
        choose(2);
        commit(w->Edit_CMRPiMass, QStringLiteral("2"));
        QCOMPARE(entries(s().tail_mass, 7), (std::vector<double>{7, 6, 5, 3, 2, 1, 0}));
        QVERIFY(ring(picture(), s().center_points[2], 9.6));
        QVERIFY(ring(picture(), s().center_points[0], 4.8));
        QVERIFY(errors->messages.isEmpty());
    }

    // 90 degrees on pendulum #1 puts pendulum #2's hinge a quarter turn from
    // the line to #1's centre of mass: 40 px to the right of the pivot, with
    // the rest of the chain carried along.
    void the_angle_edit_takes_degrees() {
        QVERIFY(is_white(picture(), 270, 240));
        commit(w->Edit_CMRPi1Angle, QStringLiteral("90"));
        QVERIFY(std::fabs(s().angle[0] - page::kHalfPi) < 1e-15);
        QCOMPARE(w->Edit_CMRPi1Angle->text(), QStringLiteral("90"));
        QVERIFY(near(s().hinge_points[1], 280, 240));
        QVERIFY(near(s().center_points[1], 280, 260));
        QVERIFY(near(s().hinge_points[2], 280 + 40 * std::sin(page::kPi / 3), 240 + 40 * std::cos(page::kPi / 3)));
        const QImage p = picture();
        for (int x = 243; x < 278; x += 3) QVERIFY2(is_black(p, x, 240), qPrintable(QString::number(x)));
        QVERIFY(ring(p, s().center_points[1], 4.8));
        QVERIFY(errors->messages.isEmpty());
    }

    // The tab of where the next pendulum hangs is off exactly while the last
    // pendulum is selected.
    void the_pair_tab_is_off_for_the_last_pendulum() {
        for (int item = 0; item <= 6; ++item) {
            choose(item);
            QVERIFY2(pair_tab_enabled() == (item != 5), qPrintable(QString::number(item)));
        }
        QVERIFY(errors->messages.isEmpty());
    }

    // "pendulum #*" writes the angle in degrees, the last pendulum's
    // included, and brings the caches up to date.
    void all_pendulums_refresh_the_caches() {
        choose(6);
        commit(w->Edit_CMRPi1Distance, QStringLiteral("0.5"));
        commit(w->Edit_CMRPi1Angle, QStringLiteral("45"));
        commit(w->Edit_CMRPiMass, QStringLiteral("3"));
        QCOMPARE(entries(s().distance, 6), std::vector<double>(6, 0.5));
        for (int i = 0; i < 6; ++i) QVERIFY(std::fabs(s().angle[i] - page::kPi / 4) < 1e-15);
        QCOMPARE(entries(s().mass, 6), std::vector<double>(6, 3.0));
        caches_are_current();
        QVERIFY(errors->messages.isEmpty());
    }

    // A new number rebuilds the chain with its defaults, at rest; the pair tab
    // stays as it was. px = 480 / 2n while every circle keeps a radius of
    // 4.8; a single pendulum has no line between hinges (its unused hinge
    // would lie straight above the pivot, at the top of the image).
    void a_new_number_rebuilds_the_chain_data() {
        QTest::addColumn<int>("n");
        for (int n : {1, 5, 10}) QTest::newRow(qPrintable(QString::number(n))) << n;
    }
    void a_new_number_rebuilds_the_chain() {
        QFETCH(int, n);
        choose(5);
        commit(w->Edit_CMRPiMass, QStringLiteral("4"));
        QVERIFY(!pair_tab_enabled());
        tick();
        commit(w->Edit_CMRPNumber, QString::number(n));
        QCOMPARE(s().number, n);
        QVERIFY(!pair_tab_enabled());
        QCOMPARE(entries(s().mass, n), std::vector<double>(static_cast<std::size_t>(n), 1.0));
        for (int i = 0; i < n; ++i) QVERIFY(std::fabs(s().angle[i] - (i + 1) * page::kPi / n) < 1e-15);
        caches_are_current();
        QCOMPARE(entries(s().state, 2 * n), std::vector<double>(2 * static_cast<std::size_t>(n), 0.0));
        const double px = 480.0 / (2 * n);
        QVERIFY(near(s().center_points[0], 240, 240 + 0.5 * px));
        const QImage p = picture();
        QVERIFY(ring(p, s().center_points[0], 4.8));
        QVERIFY(ring(p, s().center_points[n - 1], 4.8));
        if (n == 1) {
            for (int y = 10; y < 238; y += 7) QVERIFY2(is_white(p, 240, y), qPrintable(QString::number(y)));
        } else {
            const Point h = s().hinge_points[1];
            QVERIFY(near(h, 240 + px * std::sin(page::kPi / n), 240 + px * std::cos(page::kPi / n)));
            QVERIFY(is_black(p, static_cast<int>((240 + h.x) / 2), static_cast<int>((240 + h.y) / 2)));
        }
        QVERIFY(errors->messages.isEmpty());
    }

    // Target 4 is pendulum #4, grabbed at its centre of mass and turned about
    // its own hinge toward the pointer; the pendulums above keep their place
    // and the hinge below follows. While running the motion freezes (the
    // page still draws) and initial is kept; while stopped initial[3] takes
    // the angle, so Reset returns to the dragged pose.
    void dragging_pendulum_4_data() {
        QTest::addColumn<bool>("running");
        QTest::newRow("running") << true;
        QTest::newRow("stopped") << false;
    }
    void dragging_pendulum_4() {
        QFETCH(bool, running);
        if (running) {
            start();
            for (int i = 0; i < 3; ++i) tick();
            redraw();  // drawn where the state now is, as the user sees it
        }
        const std::vector<double> initial = entries(s().initial, 12);
        const Point hinge = s().hinge_points[3];
        QTest::mousePress(w->Image_CMRP, Qt::LeftButton, {}, at(s().center_points[3]));
        QCOMPARE(s().drag, 4);
        const QPoint pointer = at(hinge) + QPoint(30, -10);
        QTest::mouseMove(w->Image_CMRP, pointer);
        const double theta = std::atan2(pointer.y() - hinge.y, hinge.x - pointer.x()) - page::kHalfPi;
        QCOMPARE(s().state[3], theta);
        QCOMPARE(entries(s().state + 6, 6), std::vector<double>(6, 0.0));
        const int steps = s().count;
        if (running) {
            paint_over(w->Image_CMRP);
            tick();
            QCOMPARE(s().count, steps);  // frozen, but drawn
            QVERIFY(!painted_over(w->Image_CMRP));
            QCOMPARE(entries(s().initial, 12), initial);
        } else {
            QCOMPARE(s().initial[3], theta);
            for (int i : {0, 1, 2, 4, 5}) QCOMPARE(s().initial[i], initial[static_cast<std::size_t>(i)]);
        }
        // Drawn from the dragged pose: the hinge stays, the centre lies on the
        // line to the pointer 20 px out, the next hinge turns with the body.
        QVERIFY(near(s().hinge_points[3], hinge.x, hinge.y));
        const Point c = s().center_points[3];
        QVERIFY(std::fabs(std::hypot(c.x - hinge.x, c.y - hinge.y) - 20) < 1e-9);
        QVERIFY(std::fabs((c.x - hinge.x) * (pointer.y() - hinge.y) - (c.y - hinge.y) * (pointer.x() - hinge.x)) <
                1e-9);
        const double towards = theta + s().angle[3];
        QVERIFY(near(s().hinge_points[4], hinge.x + 40 * std::sin(towards), hinge.y + 40 * std::cos(towards)));
        QTest::mouseRelease(w->Image_CMRP, Qt::LeftButton, {}, pointer);
        QCOMPARE(s().drag, -1);
        tick();
        QCOMPARE(s().count, steps + 1);
        QTest::mouseClick(w->Button_CMRPReset, Qt::LeftButton);
        QCOMPARE(s().state[3], running ? initial[3] : theta);
        QVERIFY(errors->messages.isEmpty());
    }

    // The readout's energy is the record's form's: without friction it is
    // kept along a run in either form (read in the other form's meaning, the
    // momenta of a Hamilton run would not give a kept energy).
    void the_energy_of_either_form_is_kept_data() {
        QTest::addColumn<int>("form");
        QTest::newRow("Lagrange") << 0;
        QTest::newRow("Hamilton") << 1;
    }
    void the_energy_of_either_form_is_kept() {
        QFETCH(int, form);
        choose(6);
        commit(w->Edit_CMRPiFriction, QStringLiteral("0"));
        w->ComboBox_CMRPdvdt->setCurrentIndex(form);
        emit w->ComboBox_CMRPdvdt->activated(form);
        QCOMPARE(w->cmrp.hamilton(), form == 1);
        start();
        const sim::RecordView record(sim::system_of<CMRPSystem>(), &s());
        const double e0 = record.energy(w->cmrp.time(), s().state);
        for (int i = 0; i < 100; ++i) tick();
        QVERIFY(entries(s().state + 6, 6) != std::vector<double>(6, 0.0));  // it moves
        const double e = record.energy(w->cmrp.time(), s().state);
        QVERIFY2(std::fabs(e - e0) < 1e-6 * std::fabs(e0), qPrintable(QStringLiteral("%1 %2").arg(e0).arg(e)));
        QVERIFY(errors->messages.isEmpty());
    }
};

QTEST_MAIN(TestCMRPPage)
#include "test_cmrp_page.moc"
