// SPDX-License-Identifier: GPL-3.0-or-later
// The "Double Rigid Pendulum" page driven through its widgets.
#include "shell/gui_test_support.h"

#include <QPushButton>

#include <cmath>

// Checks a page of two linked bodies through its edits, mouse, buttons and form selector, reading
// back w->drp.system, the picture and the recorded errors. Angles count from straight down, so 0
// hangs and pi stands upright; state holds the two angles first and the two rates or momenta after
// them, and initial is the pose that Reset restores. A drag while stopped writes both state and
// initial. Each test and data row gets a new window from init, always with a 400 x 400 image, on
// which the expected pixels depend.
class TestDRPPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    // As the timer's binding calls it: through the guard.
    void tick() {
        // Passing the page's own timer makes the call count as a step: count goes up by one even
        // when the animation was never started.
        guarded([&] { w->drp.Timer_DRPTimer(w->drp.Timer_DRP); });
    }
    void press(QPoint p) { QTest::mousePress(w->Image_DRP, Qt::LeftButton, {}, p); }
    void move(QPoint p) { QTest::mouseMove(w->Image_DRP, p); }
    void release(QPoint p) { QTest::mouseRelease(w->Image_DRP, Qt::LeftButton, {}, p); }
    QImage picture() const { return w->Image_DRP->picture(); }

private slots:
    void init() {
        // The recorder comes first so that an error raised while the window is being built is
        // already collected.
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(&TForm_Ondivar::TabSheet_DRP, &TForm_Ondivar::Image_DRP, QSize(400, 400));
        QVERIFY(w);
        QCOMPARE(w->Image_DRP->size(), QSize(400, 400));
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    void edits_show_the_defaults_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        // The edits show 15 significant digits, so 5/12 reads 0.416666666666667 and 1/12 reads
        // 0.0833333333333333. The stored doubles are finer than these texts.
        const char* rows[][2] = {
            {"Edit_DRP1Mass", "2"},
            {"Edit_DRP2Mass", "1"},
            {"Edit_DRP1Length", "0.353553390593274"},
            {"Edit_DRP2Length", "0.5"},
            {"Edit_DRP12Distance", "1"},
            {"Edit_DRP12Angle", "45"},
            {"Edit_DRP1Inertia", "0.416666666666667"},
            {"Edit_DRP2Inertia", "0.0833333333333333"},
            {"Edit_DRP1Friction", "0.01"},
            {"Edit_DRP2Friction", "0.01"},
            {"Edit_DRP1TorqueBias", "0"},
            {"Edit_DRP1TorqueAmplitude", "0"},
            {"Edit_DRP1TorqueFrequency", "0.5"},
            {"Edit_DRP2TorqueBias", "0"},
            {"Edit_DRP2TorqueAmplitude", "0"},
            {"Edit_DRP2TorqueFrequency", "0.5"},
            {"Edit_DRPXAmplitude", "0"},
            {"Edit_DRPXFrequency", "1"},
            {"Edit_DRPYAmplitude", "0"},
            {"Edit_DRPYFrequency", "20"},
            {"Edit_DRPGravity", "9.80665"},
            {"Edit_DRPStep", "0.01"},
            {"Edit_DRPScale", "1"},
            {"Edit_DRPWait", "10"},
        };
        for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
    }
    void edits_show_the_defaults() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        auto* e = w->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        QCOMPARE(e->text(), text);
        QCOMPARE(w->ComboBox_DRPdvdt->currentIndex(), 0);
    }

    // px = 100. Body 1's centre of mass straight above the pivot, its hinge
    // for body 2 at 45 degrees from it, body 2 pointing left from there.
    void draws_the_default_pose() {
        QCOMPARE(at(w->drp.system.pivot_pos), QPoint(200, 200));
        // at() drops the fraction: 200 - 35.36 = 164.64 gives 164, and the hinge at 200 - 70.71 =
        // 129.29 gives 129.
        QCOMPARE(at(w->drp.system.center1_pos), QPoint(200, 164));
        QCOMPARE(at(w->drp.system.hinge_pos), QPoint(129, 129));
        QCOMPARE(at(w->drp.system.center2_pos), QPoint(79, 129));
        const QImage p = picture();
        QVERIFY(is_black(p, 200, 180));  // pivot to centre 1
        QVERIFY(is_black(p, 165, 165));  // pivot to the hinge
        QVERIFY(is_black(p, 100, 129));  // hinge to centre 2
        QVERIFY(is_black(p, 192, 164));  // circle 1, radius 0.04 * 2 * 100 = 8
        // The left edge is at 79.29 - 4 = 75.29, so column 75 is black and column 73 is already
        // outside.
        QVERIFY(is_black(p, 75, 129));   // circle 2, radius 4
        QVERIFY(is_white(p, 73, 129));
        QVERIFY(is_white(p, 250, 250));
        QVERIFY(is_white(p, 200, 150));
    }

    void angle_edit_takes_degrees() {
        commit(w->Edit_DRP12Angle, QStringLiteral("90"));
        // This is an exact comparison, so the order of the factors matters: degrees times pi
        // first, then times 1/180.
        QCOMPARE(w->drp.system.angle, 90 * page::kPi * (1.0 / 180.0));
        QCOMPARE(w->Edit_DRP12Angle->text(), QStringLiteral("90"));
        // A quarter turn from centre 1's line (straight up) toward +x in the
        // body's sense: theta1 + 90 degrees = 270 degrees, pointing left.
        QVERIFY(std::fabs(w->drp.system.hinge_pos.x - 100) < 1e-9);
        QVERIFY(std::fabs(w->drp.system.hinge_pos.y - 200) < 1e-9);
        // Text that is no number is reported and leaves the angle at the 90 degrees committed
        // before.
        commit(w->Edit_DRP12Angle, QStringLiteral("ninety"));
        QCOMPARE(errors->messages, QStringList{real_error("ninety")});
        QCOMPARE(w->drp.system.angle, page::kHalfPi);
    }

    // 1e308 degrees overflow as radians: nothing is stored and the page goes
    // on drawing and stepping with the old angle.
    void an_overflowing_angle_is_refused() {
        // The product with pi comes before the factor 1/180: 1e308 x pi is about 3.1e308 and
        // overflows, although the finished angle of about 1.7e306 would fit a double.
        commit(w->Edit_DRP12Angle, QStringLiteral("1e308"));
        QCOMPARE(errors->messages, QStringList{QStringLiteral("浮動小数点数のオーバーフロー")});
        QCOMPARE(w->drp.system.angle, page::kPi / 4);
        tick();
        // The second step goes round the guard, so an error in it would not be handled there.
        w->drp.Timer_DRPTimer(w->drp.Timer_DRP);
        QCOMPARE(errors->messages.size(), 1);
        QCOMPARE(w->drp.system.count, 2);
    }

    // Which commits redraw: what shapes the bodies and where body 2 hangs
    // does, friction, torques, gravity, step and wait do not.
    void the_redraw_column_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("redraws");
        const std::pair<const char*, bool> rows[] = {
            {"Edit_DRP1Mass", true},           {"Edit_DRP2Mass", true},
            {"Edit_DRP1Length", true},         {"Edit_DRP2Length", true},
            {"Edit_DRP12Distance", true},      {"Edit_DRP12Angle", true},
            {"Edit_DRP1Inertia", true},        {"Edit_DRP2Inertia", true},
            {"Edit_DRP1Friction", false},      {"Edit_DRP2Friction", false},
            {"Edit_DRP1TorqueBias", false},    {"Edit_DRP1TorqueAmplitude", false},
            {"Edit_DRP1TorqueFrequency", false}, {"Edit_DRP2TorqueBias", false},
            {"Edit_DRP2TorqueAmplitude", false}, {"Edit_DRP2TorqueFrequency", false},
            {"Edit_DRPXAmplitude", true},      {"Edit_DRPXFrequency", true},
            {"Edit_DRPYAmplitude", true},      {"Edit_DRPYFrequency", true},
            {"Edit_DRPGravity", false},        {"Edit_DRPStep", false},
            {"Edit_DRPScale", true},           {"Edit_DRPWait", false},
        };
        for (const auto& [edit, redraw] : rows) QTest::newRow(edit) << edit << redraw;
    }
    void the_redraw_column() {
        QFETCH(QString, edit);
        QFETCH(bool, redraws);
        auto* e = w->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        // The :: picks the helper function over the local bool of the same name.
        QCOMPARE(::redraws(e, w->Image_DRP), redraws);
        QVERIFY(errors->messages.isEmpty());
    }

    void equal_distances_grab_the_earlier_candidate() {
        // The candidates stand 20 px apart in the order pivot, centre 1, centre 2. At 110 and 130
        // two of them are 10 px away and the earlier wins; at 131 centre 2 is nearer, 9 px against
        // 11.
        w->drp.system.pivot_pos = {100, 100};
        w->drp.system.center1_pos = {120, 100};
        w->drp.system.center2_pos = {140, 100};
        press(QPoint(110, 100));
        QCOMPARE(w->drp.system.drag, 0);
        press(QPoint(130, 100));
        QCOMPARE(w->drp.system.drag, 1);
        press(QPoint(131, 100));
        QCOMPARE(w->drp.system.drag, 2);
    }

    // Body 2's hinge moves with body 1; theta2 keeps its value.
    void dragging_body_1_carries_the_hinge() {
        const double theta2 = w->drp.system.state[1];
        press(at(w->drp.system.center1_pos));
        QCOMPARE(w->drp.system.drag, 1);
        // The pointer is exactly below the pivot at x = 200, so the angle is exactly 0 and can be
        // compared without a tolerance.
        move(QPoint(200, 300));  // straight down
        release(QPoint(200, 300));
        QCOMPARE(w->drp.system.state[0], 0.0);
        QCOMPARE(w->drp.system.initial[0], 0.0);
        QCOMPARE(w->drp.system.state[1], theta2);
        // With theta1 = 0 the hinge lies 45 degrees to the right of straight down, at 200 + 70.71
        // = 270.71 both ways. Body 2 still points left from it, so its centre is 50 px further
        // left.
        QCOMPARE(at(w->drp.system.hinge_pos), QPoint(270, 270));
        QCOMPARE(at(w->drp.system.center2_pos), QPoint(220, 270));
    }

    void dragging_body_2_while_stopped_changes_its_initial_angle_only() {
        const double theta1 = w->drp.system.initial[0];
        press(at(w->drp.system.center2_pos));
        QCOMPARE(w->drp.system.drag, 2);
        move(QPoint(129, 300));  // straight down from the hinge
        release(QPoint(129, 300));
        // The tolerance is wide because the hinge is really at x = 129.29: the pointer is 0.29 px
        // off the vertical over 170.71 px, an angle of about 0.0017.
        QVERIFY(std::fabs(w->drp.system.initial[1]) < 1e-2);
        QCOMPARE(w->drp.system.initial[0], theta1);
        // One step sets the bodies moving, so the zeros after Reset are Reset's doing.
        tick();
        QTest::mouseClick(w->Button_DRPReset, Qt::LeftButton);
        QCOMPARE(w->drp.system.state[1], w->drp.system.initial[1]);
        QCOMPARE(w->drp.system.state[0], theta1);
        QCOMPARE(w->drp.system.state[2], 0.0);
        QCOMPARE(w->drp.system.state[3], 0.0);
    }

    void runs_in_both_forms() {
        // The long wait keeps the started timer from firing by itself during the test; an extra
        // step would spoil the count of 20.
        commit(w->Edit_DRPWait, QStringLiteral("100000"));
        QTest::mouseClick(w->Button_DRPAnim, Qt::LeftButton);
        for (int i = 0; i < 20; ++i) tick();
        QCOMPARE(w->drp.system.count, 20);
        const double lagrange = w->drp.system.state[1];
        w->ComboBox_DRPdvdt->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt keeps for a choice by the user, so the
        // signal is sent by hand. Choosing a form restarts the run with count 0.
        w->ComboBox_DRPdvdt->activated(1);
        QVERIFY(w->drp.system.dvdt == drp_dvdt_hamilton);
        QCOMPARE(w->drp.system.count, 0);
        for (int i = 0; i < 20; ++i) tick();
        // Without excitation, zero momenta are rest: the same motion.
        QVERIFY(std::fabs(w->drp.system.state[1] - lagrange) < 1e-6);
        QVERIFY(errors->messages.isEmpty());
    }

    void a_massless_body_without_inertia_stops_the_page() {
        commit(w->Edit_DRPWait, QStringLiteral("100000"));
        QTest::mouseClick(w->Button_DRPAnim, Qt::LeftButton);
        // Either zero alone leaves body 2 some resistance to turning. With both, its acceleration
        // can't be solved for, and the next step fails.
        commit(w->Edit_DRP2Mass, QStringLiteral("0"));
        commit(w->Edit_DRP2Inertia, QStringLiteral("0"));
        tick();
        QCOMPARE(errors->messages.size(), 1);
        QCOMPARE(w->drp.system.state[0], w->drp.system.initial[0]);
        QCOMPARE(w->Button_DRPAnim->text(), QStringLiteral("Active"));
        // The timer has to stop as well, or the same error would come back at each timeout.
        QVERIFY(!w->drp.Timer_DRP->isActive());
    }
};

QTEST_MAIN(TestDRPPage)
#include "test_drp_page.moc"
