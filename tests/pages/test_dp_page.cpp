// SPDX-License-Identifier: GPL-3.0-or-later
// The "Double Pendulum" page driven through its widgets.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <cstring>

// Drives one freshly shown page the way a user would and checks three outcomes: the fields of
// w->dp.system, the pixels of the picture and the messages collected in errors. Text goes in
// through commit, mouse events go to the image, and tick runs the timer's handler by hand. Qt Test
// calls init and cleanup around each test function and each data row, so a value planted in one
// test can't reach the next. A slot ending in _data supplies the rows for the slot of the same
// name without that ending.
class TestDPPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    // init makes the recorder before the window and cleanup drops it after the window, so it is
    // there for the window's whole life.
    std::unique_ptr<ErrorRecorder> errors;

    // As the timer's binding calls it: through the guard.
    void tick() {
        // The handler runs at once with its own timer as the sender, so a test sets the number of
        // steps itself and need not wait for the event loop.
        guarded([&] { w->dp.Timer_DPTimer(w->dp.Timer_DP); });
    }
    // Positions are pixels of the image, the same system as bob1_pos and the other drawn points,
    // so at() of such a point can be passed straight in.
    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(w->Image_DP, button, {}, p); }
    void move(QPoint p) { QTest::mouseMove(w->Image_DP, p); }
    void release(QPoint p) { QTest::mouseRelease(w->Image_DP, Qt::LeftButton, {}, p); }
    QImage picture() const { return w->Image_DP->picture(); }
private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(&TForm_Ondivar::TabSheet_DP, &TForm_Ondivar::Image_DP, QSize(450, 450));
        QVERIFY(w);
        // The pixel numbers in these tests hold for this size: at scale 1 a unit of length is 450
        // / 4 = 112.5 px.
        QCOMPARE(w->Image_DP->size(), QSize(450, 450));
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    void edits_show_the_defaults_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        const char* rows[][2] = {
            {"Edit_DP1Mass", "1"},         {"Edit_DP2Mass", "1"},
            {"Edit_DP1Length", "1"},       {"Edit_DP2Length", "1"},
            {"Edit_DP1Friction", "0.01"},  {"Edit_DP2Friction", "0.01"},
            {"Edit_DP1TorqueBias", "0"},   {"Edit_DP1TorqueAmplitude", "0"},
            {"Edit_DP1TorqueFrequency", "0.5"}, {"Edit_DP2TorqueBias", "0"},
            {"Edit_DP2TorqueAmplitude", "0"}, {"Edit_DP2TorqueFrequency", "0.5"},
            {"Edit_DPXAmplitude", "0"},    {"Edit_DPXFrequency", "1"},
            {"Edit_DPYAmplitude", "0"},    {"Edit_DPYFrequency", "20"},
            {"Edit_DPGravity", "9.80665"}, {"Edit_DPStep", "0.01"},
            {"Edit_DPScale", "1"},         {"Edit_DPWait", "10"},
        };
        for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
    }
    void edits_show_the_defaults() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        auto* e = w->findChild<QLineEdit*>(edit);
        // findChild gives null for an unknown object name, so a misspelt row fails here and not in
        // a null dereference.
        QVERIFY(e);
        QCOMPARE(e->text(), text);
        QCOMPARE(w->ComboBox_DPdvdt->currentText(), QStringLiteral("Lagrange"));
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Active"));
        QVERIFY(errors->messages.isEmpty());
    }

    // px = 112.5: the rods run from (225, 225) up to (225, 112) and left to
    // (112, 112); both bobs are circles of radius 4.5.
    void draws_the_default_pose() {
        w->dp.Button_DPResetClick(nullptr);
        const QImage p = picture();
        QCOMPARE(at(w->dp.system.pivot_pos), QPoint(225, 225));
        QCOMPARE(at(w->dp.system.bob1_pos), QPoint(225, 112));
        QCOMPARE(at(w->dp.system.bob2_pos), QPoint(112, 112));
        // Sampling starts at 120 because the circles reach 112.5 + 4.5 = 117; from there on a
        // black pixel belongs to a rod and not to a bob.
        for (int y = 120; y <= 225; y += 15) QVERIFY2(is_black(p, 225, y), qPrintable(QString::number(y)));
        for (int x = 120; x <= 220; x += 20) QVERIFY2(is_black(p, x, 112), qPrintable(QString::number(x)));
        QVERIFY(is_black(p, 108, 112));  // the left edge of bob 2's circle
        QVERIFY(is_white(p, 106, 112));
        QVERIFY(is_white(p, 225, 240));
        QVERIFY(is_white(p, 300, 300));
        QVERIFY(is_white(p, 150, 150));
    }

    // Which commits redraw: what shapes the picture does, friction, torques,
    // gravity, step and wait do not.
    void the_redraw_column_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("redraws");
        const std::pair<const char*, bool> rows[] = {
            {"Edit_DP1Mass", true},          {"Edit_DP2Mass", true},           {"Edit_DP1Length", true},
            {"Edit_DP2Length", true},        {"Edit_DP1Friction", false},      {"Edit_DP2Friction", false},
            {"Edit_DP1TorqueBias", false},   {"Edit_DP1TorqueAmplitude", false}, {"Edit_DP1TorqueFrequency", false},
            {"Edit_DP2TorqueBias", false},   {"Edit_DP2TorqueAmplitude", false}, {"Edit_DP2TorqueFrequency", false},
            {"Edit_DPXAmplitude", true},     {"Edit_DPXFrequency", true},      {"Edit_DPYAmplitude", true},
            {"Edit_DPYFrequency", true},     {"Edit_DPGravity", false},        {"Edit_DPStep", false},
            {"Edit_DPScale", true},          {"Edit_DPWait", false},
        };
        for (const auto& [edit, redraw] : rows) QTest::newRow(edit) << edit << redraw;
    }
    void the_redraw_column() {
        QFETCH(QString, edit);
        QFETCH(bool, redraws);
        auto* e = w->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        // The leading :: is needed, since the fetched bool named redraws hides the helper
        // function.
        QCOMPARE(::redraws(e, w->Image_DP), redraws);
        QVERIFY(errors->messages.isEmpty());
    }

    // A rod that overflows the drawing ends the redraw; bob 1 keeps the
    // position it is drawn at, where it can still be grabbed.
    void an_overflowing_length_keeps_the_drawn_positions() {
        // 1e307 x 112.5 is about 1.1e309, beyond the largest double of about 1.8e308.
        commit(w->Edit_DP1Length, QStringLiteral("1e307"));
        QCOMPARE(errors->messages.size(), 1);
        QCOMPARE(at(w->dp.system.bob1_pos), QPoint(225, 112));
        commit(w->Edit_DP1Length, QStringLiteral("1"));
        press(QPoint(225, 112));
        QCOMPARE(w->dp.system.drag, 1);
    }

    void mass_circle_grows() {
        // The radius is 0.04 x mass x px, here 0.04 x 2 x 112.5 = 9, which puts the left edge at
        // 112.5 - 9 = 103.5.
        commit(w->Edit_DP2Mass, QStringLiteral("2"));
        QCOMPARE(w->dp.system.mass2, 2.0);
        QVERIFY(is_black(picture(), 103, 112));  // radius 9
    }

    void scale_and_excitation_edits_redraw() {
        commit(w->Edit_DPScale, QStringLiteral("2"));
        QCOMPARE(w->dp.scale, 2.0);
        QCOMPARE(at(w->dp.system.bob2_pos), QPoint(0, 0));  // 225 - 225, 225 - 225
        commit(w->Edit_DPScale, QStringLiteral("1"));
        commit(w->Edit_DPYAmplitude, QStringLiteral("0.1"));
        // t = 0: the pivot moves 0.1 px down on the screen.
        QCOMPARE(w->dp.system.pivot_pos.y, 225 + 0.1 * 112.5);
        // The pivot now lies at 225 + 11.25 = 236.25. Row 235 is below its old place, so it is
        // black just because the rod starts lower.
        QVERIFY(is_black(picture(), 225, 235));
    }

    void a_fold_that_overflows_is_refused() {
        commit(w->Edit_DPStep, QStringLiteral("1e308"));
        // A new step first folds the elapsed count x step into t0. The first commit passed with
        // count 0; now 5 x 1e308 overflows, and t0, count and step must all keep their values, or
        // the time would jump.
        w->dp.system.count = 5;
        commit(w->Edit_DPStep, QStringLiteral("0.01"));
        QCOMPARE(errors->messages, QStringList{QStringLiteral("浮動小数点数のオーバーフロー")});
        QCOMPARE(w->dp.system.t0, 0.0);
        QCOMPARE(w->dp.system.count, 5);
        QCOMPARE(w->dp.system.step, 1e308);
    }

    // Candidates are taken at their last drawn positions; the test is strict.
    void hit_test_within_25_pixels() {
        // The points are planted without a redraw, which would overwrite them.
        w->dp.system.pivot_pos = {100.1, 100.0};
        w->dp.system.bob1_pos = {300.0, 300.0};
        w->dp.system.bob2_pos = {300.0, 340.0};
        // The offsets are 24.9 across and 10 down, a straight-line distance of about 26.8, yet the
        // pivot is grabbed: the limit of 25 is not on the straight-line distance.
        press(QPoint(125, 90));  // 24.9 from the pivot
        QCOMPARE(w->dp.system.drag, 0);
        release(QPoint(125, 90));
        QCOMPARE(w->dp.system.drag, -1);
        w->dp.system.pivot_pos = {100.0, 100.0};
        press(QPoint(125, 110));  // exactly 25
        QCOMPARE(w->dp.system.drag, -1);
        press(QPoint(300, 320));  // equal distance to both bobs: bob 1
        QCOMPARE(w->dp.system.drag, 1);
        // The left button would take bob 2 here (19 px against 21), so the unchanged 1 shows that
        // the press was ignored.
        press(QPoint(300, 321), Qt::RightButton);  // another button grabs nothing
        QCOMPARE(w->dp.system.drag, 1);
        press(QPoint(300, 321));
        QCOMPARE(w->dp.system.drag, 2);
    }

    void dragging_a_bob_while_stopped_sets_the_initial_pose() {
        // A nonzero entry is planted behind the two angles so that the zero checked below must
        // come from the drag.
        w->dp.system.state[2] = 1.0;
        press(at(w->dp.system.bob2_pos));
        QCOMPARE(w->dp.system.drag, 2);
        move(QPoint(225, 0));  // straight above bob 1, which is at (225, 112)
        release(QPoint(225, 0));
        // A dragged angle pointing straight up comes out as -pi, while the default pose holds the
        // same direction for rod 1 as +pi. Compare dragged angles with that in mind.
        QVERIFY(std::fabs(w->dp.system.state[1] + page::kPi) < 1e-12);  // rod 2 points straight up
        QCOMPARE(w->dp.system.initial[1], w->dp.system.state[1]);
        QCOMPARE(w->dp.system.state[2], 0.0);
        QCOMPARE(at(w->dp.system.bob2_pos), QPoint(225, 0));  // redrawn at once
        for (int i = 0; i < 3; ++i) tick();
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        QCOMPARE(w->dp.system.state[1], w->dp.system.initial[1]);
        QCOMPARE(w->dp.system.state[0], page::kPi);
        QCOMPARE(w->dp.system.state[3], 0.0);
    }

    // Dragging the pivot moves the picture, not the pendulum.
    void dragging_the_pivot() {
        press(QPoint(225, 225));
        QCOMPARE(w->dp.system.drag, 0);
        move(QPoint(250, 200));
        QCOMPARE(w->dp.system.x_offset, 25 / 112.5);
        QCOMPARE(w->dp.system.y_offset, -25 / 112.5);
        QCOMPARE(at(w->dp.system.pivot_pos), QPoint(250, 200));
        QCOMPARE(w->dp.system.state[0], page::kPi);
        // The button is still down, so the next move continues the pivot drag. Scale 0 is accepted
        // by the edit itself; the error comes when the pointer's shift is divided by px, before
        // x_offset is stored.
        commit(w->Edit_DPScale, QStringLiteral("0"));
        move(QPoint(260, 200));  // px = 0 divides by zero
        QCOMPARE(errors->messages, QStringList{QStringLiteral("0 による浮動小数点数除算")});
        QCOMPARE(w->dp.system.x_offset, 25 / 112.5);
    }

    // A coordinate beyond an int is an invalid operation, not undefined
    // behaviour.
    void a_coordinate_beyond_an_int_is_an_error() {
        commit(w->Edit_DPScale, QStringLiteral("1e12"));
        QCOMPARE(errors->messages, QStringList{QStringLiteral("不正な浮動小数点数演算命令")});
        // The edit stores its value before the redraw fails, so the bad scale stays until another
        // is committed.
        QCOMPARE(w->dp.scale, 1e12);
        commit(w->Edit_DPScale, QStringLiteral("1e308"));  // px itself overflows
        QCOMPARE(errors->messages.last(), QStringLiteral("浮動小数点数のオーバーフロー"));
        // The scale must be good again before the mass is tried, or its own error would hide the
        // one from the radius.
        commit(w->Edit_DPScale, QStringLiteral("1"));
        commit(w->Edit_DP1Mass, QStringLiteral("1e307"));  // so does bob 1's radius
        QCOMPARE(errors->messages.last(), QStringLiteral("浮動小数点数のオーバーフロー"));
        commit(w->Edit_DP1Mass, QStringLiteral("1"));
        QCOMPARE(errors->messages.size(), 3);
        QCOMPARE(at(w->dp.system.bob1_pos), QPoint(225, 112));
    }

};

// A Q_OBJECT class defined in a .cpp needs its moc output included after the class.
QTEST_MAIN(TestDPPage)
#include "test_dp_page.moc"
