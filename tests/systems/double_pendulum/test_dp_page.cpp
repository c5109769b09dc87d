// The "Double Pendulum" page driven through its widgets.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <cstring>

// Drives one page of a real, shown main window through Qt test events and checks the simulation
// fields in w->dp, the pixels drawn and the error messages recorded. Each test gets a fresh window
// and recorder, so edits and drags do not leak between tests. Input goes in through commit(),
// mouse and key events or direct handler calls; time advances through tick(), so no test waits for
// the clock. Expected pixels rest on the 450 x 450 image set up in init(), where scale 1 gives px
// = 112.5 pixels per unit of length.
class TestDPPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    // Created before the window and destroyed after it, so the recorder outlives everything that
    // may report to it.
    std::unique_ptr<ErrorRecorder> errors;

    // As the timer's binding calls it: through the guard.
    void tick() {
        guarded([&] { w->Timer_DPTimer(w->Timer_DP); });
    }
    void press(QPoint p, Qt::MouseButton button = Qt::LeftButton) { QTest::mousePress(w->Image_DP, button, {}, p); }
    void move(QPoint p) { QTest::mouseMove(w->Image_DP, p); }
    void release(QPoint p) { QTest::mouseRelease(w->Image_DP, Qt::LeftButton, {}, p); }
    QImage picture() const { return w->Image_DP->picture(); }
    // Starts the page with a wait long enough that its timer never fires by
    // itself during a test; ticks are driven by hand.
    void start() {
        commit(w->Edit_DPWait, QStringLiteral("100000"));
        // The button is a toggle: this starts the page only if it is stopped, and a second click
        // stops it again.
        QTest::mouseClick(w->Button_DPAnim, Qt::LeftButton);
    }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        // The size is part of the expected values: the centre (225, 225) and px = 112.5 both
        // follow from it, so another size breaks the coordinates used below.
        w = shown_window(&TForm_Ondivar::TabSheet_DP, &TForm_Ondivar::Image_DP, QSize(450, 450));
        QVERIFY(w);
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
        // The edit's object name also serves as the row name, so a failure report says which edit
        // was wrong.
        for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
    }
    void edits_show_the_defaults() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        auto* e = w->findChild<QLineEdit*>(edit);
        // findChild gives null for a name that does not exist; QVERIFY leaves the test before e is
        // used.
        QVERIFY(e);
        QCOMPARE(e->text(), text);
        QCOMPARE(w->ComboBox_DPdvdt->currentText(), QStringLiteral("Lagrange"));
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Active"));
        QVERIFY(errors->messages.isEmpty());
    }

    // px = 112.5: the rods run from (225, 225) up to (225, 112) and left to
    // (112, 112); both bobs are circles of radius 4.5.
    void draws_the_default_pose() {
        w->Button_DPResetClick(nullptr);
        const QImage p = picture();
        // at() drops the fraction: bob 1 is at y = 225 - 112.5 = 112.5, which is compared as 112.
        QCOMPARE(at(w->dp.pivot_pos), QPoint(225, 225));
        QCOMPARE(at(w->dp.bob1_pos), QPoint(225, 112));
        QCOMPARE(at(w->dp.bob2_pos), QPoint(112, 112));
        // Sampling starts at 120 to stay clear of bob 1's circle, which ends at 112.5 + 4.5 = 117,
        // so black here can only come from the rod.
        for (int y = 120; y <= 225; y += 15) QVERIFY2(is_black(p, 225, y), qPrintable(QString::number(y)));
        for (int x = 120; x <= 220; x += 20) QVERIFY2(is_black(p, x, 112), qPrintable(QString::number(x)));
        QVERIFY(is_black(p, 108, 112));  // the left edge of bob 2's circle
        QVERIFY(is_white(p, 106, 112));
        QVERIFY(is_white(p, 225, 240));
        QVERIFY(is_white(p, 300, 300));
        QVERIFY(is_white(p, 150, 150));
    }

    void scale_and_excitation_edits_redraw() {
        commit(w->Edit_DPScale, QStringLiteral("2"));
        QCOMPARE(w->dp_scale, 2.0);
        // Scale 2 doubles px to 225, so one rod length up and one to the left end exactly in the
        // image's corner.
        QCOMPARE(at(w->dp.bob2_pos), QPoint(0, 0));  // 225 - 225, 225 - 225
        commit(w->Edit_DPScale, QStringLiteral("1"));
        commit(w->Edit_DPYAmplitude, QStringLiteral("0.1"));
        // t = 0: the pivot moves 0.1 px down on the screen.
        QCOMPARE(w->dp.pivot_pos.y, 225 + 0.1 * 112.5);
        // The pivot is now at y = 236.25. At rest the rod ends at 225, so black at 235 shows that
        // the commit also repainted the image.
        QVERIFY(is_black(picture(), 225, 235));
    }

    void mass_redraws_friction_does_not() {
        commit(w->Edit_DP2Mass, QStringLiteral("2"));
        QCOMPARE(w->dp.mass2, 2.0);
        // The circle grows with the mass: 4.5 x 2 = 9, and 112.5 - 9 = 103.5 puts its left edge in
        // column 103, outside the old circle's edge at 108.
        QVERIFY(is_black(picture(), 103, 112));  // radius 9
        // A marker: a redraw would write (225, 112) back here, so a position still zero after the
        // two commits proves that neither drew.
        w->dp.bob1_pos = {};
        commit(w->Edit_DP1Friction, QStringLiteral("0.5"));
        commit(w->Edit_DPGravity, QStringLiteral("1.5"));
        QCOMPARE(w->dp.friction1, 0.5);
        QCOMPARE(w->dp.gravity, 1.5);
        QCOMPARE(at(w->dp.bob1_pos), QPoint(0, 0));  // no redraw
    }

    void rejected_text_keeps_the_field() {
        commit(w->Edit_DPGravity, QStringLiteral("abc"));
        QCOMPARE(errors->messages, QStringList{real_error("abc")});
        QCOMPARE(w->dp.gravity, 9.80665);
        QCOMPARE(w->Edit_DPGravity->text(), QStringLiteral("abc"));
        // The wait takes whole numbers only, hence the different message; the interval stays at
        // the default 10.
        commit(w->Edit_DPWait, QStringLiteral("1.5"));
        QCOMPARE(errors->messages.last(), integer_error("1.5"));
        QCOMPARE(w->Timer_DP->interval(), 10);
    }

    void start_stop_and_reset_while_running() {
        start();
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Disactive"));
        QVERIFY(w->Timer_DP->isActive());
        QCOMPARE(w->Timer_DP->interval(), 100000);
        for (int i = 0; i < 5; ++i) tick();
        QCOMPARE(w->dp.count, 5);
        QVERIFY(w->Timer_DP->isActive());
        QVERIFY(w->dp.state[1] != w->dp.initial[1]);
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        QCOMPARE(w->dp.count, 0);
        // Reset has to restore the state bit for bit, so the bytes are compared rather than the
        // values with a tolerance.
        QCOMPARE(std::memcmp(w->dp.state, w->dp.initial, sizeof w->dp.state), 0);
        QVERIFY(w->Timer_DP->isActive());  // Reset does not stop the page
        QTest::mouseClick(w->Button_DPAnim, Qt::LeftButton);
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Active"));
        QVERIFY(!w->Timer_DP->isActive());
    }

    // A redraw draws without stepping, even while the page runs.
    void only_the_own_timer_steps() {
        start();
        // The handler looks at its sender: only Timer_DP advances count, and any other sender,
        // null included, just draws.
        w->Timer_DPTimer(w->Button_DPReset);
        w->Timer_DPTimer(nullptr);
        QCOMPARE(w->dp.count, 0);
        QVERIFY(w->Timer_DP->isActive());
    }

    void a_fold_that_overflows_is_refused() {
        commit(w->Edit_DPStep, QStringLiteral("1e308"));
        // Set by hand, so that no step of 1e308 has to be integrated. The next commit must fold 5
        // x 1e308 into t0, which exceeds the largest double (about 1.8e308); t0, count and step
        // then all stay as they were.
        w->dp.count = 5;
        commit(w->Edit_DPStep, QStringLiteral("0.01"));
        QCOMPARE(errors->messages, QStringList{QStringLiteral("浮動小数点数のオーバーフロー")});
        QCOMPARE(w->dp.t0, 0.0);
        QCOMPARE(w->dp.count, 5);
        QCOMPARE(w->dp.step, 1e308);
    }

    void step_edit_folds_the_elapsed_time() {
        // The handler steps even though the page was never started. Changing the step moves count
        // x step into t0 and zeroes count; otherwise the 0.07 elapsed so far would be reread as 7
        // x 0.02 = 0.14.
        for (int i = 0; i < 7; ++i) tick();
        commit(w->Edit_DPStep, QStringLiteral("0.02"));
        QCOMPARE(w->dp.count, 0);
        QCOMPARE(w->dp.t0, 7 * 0.01);
        QCOMPARE(w->dp.step, 0.02);
        tick();
        // The fold comes before the text is parsed, so it survives the rejection: t0 becomes 0.07
        // + 0.02 and the elapsed time is the same as before.
        commit(w->Edit_DPStep, QStringLiteral("x"));  // folded, then rejected
        QCOMPARE(w->dp.t0, 7 * 0.01 + 0.02);
        QCOMPARE(w->dp.count, 0);
        QCOMPARE(w->dp.step, 0.02);
    }

    // Picking the item already shown is no change of the form.
    void picking_the_form_in_use_again_changes_nothing() {
        tick();
        w->ComboBox_DPdvdt->activated(0);  // Qt reports a pick of the item shown
        // A real change of form zeroes count, as the key press below shows, so a count still at 1
        // means the pick was ignored.
        QCOMPARE(w->dp.count, 1);
        QTest::keyClick(w->ComboBox_DPdvdt, Qt::Key_Down);  // the user picks "Hamilton"
        QCOMPARE(w->ComboBox_DPdvdt->currentIndex(), 1);
        QVERIFY(w->dp.dvdt == dp_dvdt_hamilton);
        QCOMPARE(w->dp.count, 0);
    }

    void hamilton_is_chosen_by_the_user_only() {
        tick();
        // setCurrentIndex does not emit activated, the signal the handler answers to, so the combo
        // box and dvdt disagree until the next line but two.
        w->ComboBox_DPdvdt->setCurrentIndex(1);  // programmatic: no handler
        QVERIFY(w->dp.dvdt == dp_dvdt_lagrange);
        QCOMPARE(w->dp.count, 1);
        w->ComboBox_DPdvdt->activated(1);  // the user's choice
        QVERIFY(w->dp.dvdt == dp_dvdt_hamilton);
        QCOMPARE(w->dp.count, 0);
        w->ComboBox_DPdvdt->setCurrentIndex(-1);
        w->ComboBox_DPdvdtChange(w->ComboBox_DPdvdt);  // no item: Hamilton
        QVERIFY(w->dp.dvdt == dp_dvdt_hamilton);
        w->ComboBox_DPdvdt->setCurrentIndex(0);
        w->ComboBox_DPdvdt->activated(0);
        QVERIFY(w->dp.dvdt == dp_dvdt_lagrange);
    }

    // Candidates are taken at their last drawn positions; the test is strict.
    void hit_test_within_25_pixels() {
        w->dp.pivot_pos = {100.1, 100.0};
        w->dp.bob1_pos = {300.0, 300.0};
        w->dp.bob2_pos = {300.0, 340.0};
        // The offsets are 24.9 across and 10 up, about 26.8 in a straight line. A hit therefore
        // shows that the limit of 25 applies to the offsets along the axes, not to the
        // straight-line distance.
        press(QPoint(125, 90));  // 24.9 from the pivot
        QCOMPARE(w->dp.drag, 0);
        release(QPoint(125, 90));
        QCOMPARE(w->dp.drag, -1);
        w->dp.pivot_pos = {100.0, 100.0};
        press(QPoint(125, 110));  // exactly 25
        QCOMPARE(w->dp.drag, -1);
        press(QPoint(300, 320));  // equal distance to both bobs: bob 1
        QCOMPARE(w->dp.drag, 1);
        press(QPoint(300, 321), Qt::RightButton);  // another button grabs nothing
        QCOMPARE(w->dp.drag, 1);
        // Bob 2 is 19 away and bob 1 is 21, so the nearer one wins; a new left press replaces the
        // target even without a release in between.
        press(QPoint(300, 321));
        QCOMPARE(w->dp.drag, 2);
    }

    void dragging_a_bob_while_stopped_sets_the_initial_pose() {
        // A nonzero velocity, so that the zero checked after the drag is the drag's doing.
        w->dp.state[2] = 1.0;
        press(at(w->dp.bob2_pos));
        QCOMPARE(w->dp.drag, 2);
        move(QPoint(225, 0));  // straight above bob 1, which is at (225, 112)
        release(QPoint(225, 0));
        QVERIFY(std::fabs(w->dp.state[1] + page::kPi) < 1e-12);  // rod 2 points straight up
        QCOMPARE(w->dp.initial[1], w->dp.state[1]);
        QCOMPARE(w->dp.state[2], 0.0);
        QCOMPARE(at(w->dp.bob2_pos), QPoint(225, 0));  // redrawn at once
        // The ticks carry the state away from the dragged pose, so Reset must bring it back from
        // initial; rod 1 was not dragged and returns to pi.
        for (int i = 0; i < 3; ++i) tick();
        QTest::mouseClick(w->Button_DPReset, Qt::LeftButton);
        QCOMPARE(w->dp.state[1], w->dp.initial[1]);
        QCOMPARE(w->dp.state[0], page::kPi);
        QCOMPARE(w->dp.state[3], 0.0);
    }

    void dragging_while_running_freezes_the_motion() {
        start();
        tick();
        press(at(w->dp.bob1_pos));
        QCOMPARE(w->dp.drag, 1);
        // Only the direction to the pointer counts: it is 225 pixels from the pivot, but the bob
        // stays one rod length away, at 225 + 112.5 = 337.5.
        move(QPoint(450, 225));
        const double dragged = w->dp.state[0];
        QCOMPARE(dragged, page::kHalfPi);  // rod 1 points along +x
        QCOMPARE(w->dp.initial[0], page::kPi);  // running: initial stays
        const int count = w->dp.count;
        tick();
        tick();
        QCOMPARE(w->dp.count, count);  // frozen
        QCOMPARE(w->dp.state[0], dragged);
        QCOMPARE(at(w->dp.bob1_pos), QPoint(337, 225));  // but drawn
        release(QPoint(450, 225));
        tick();
        QCOMPARE(w->dp.count, count + 1);
    }

    // Dragging the pivot moves the picture, not the pendulum.
    void dragging_the_pivot() {
        press(QPoint(225, 225));
        QCOMPARE(w->dp.drag, 0);
        move(QPoint(250, 200));
        QCOMPARE(w->dp.x_offset, 25 / 112.5);
        // Offsets are in units of length, with y growing downwards as on the screen, so 25 pixels
        // up gives a negative value.
        QCOMPARE(w->dp.y_offset, -25 / 112.5);
        QCOMPARE(at(w->dp.pivot_pos), QPoint(250, 200));
        QCOMPARE(w->dp.state[0], page::kPi);
        // The button is still held, so the next move continues the drag. Drawing at scale 0 raises
        // no error; only turning pixels back into an offset divides by px, and the old offset is
        // kept.
        commit(w->Edit_DPScale, QStringLiteral("0"));
        move(QPoint(260, 200));  // px = 0 divides by zero
        QCOMPARE(errors->messages, QStringList{QStringLiteral("0 による浮動小数点数除算")});
        QCOMPARE(w->dp.x_offset, 25 / 112.5);
    }

    // A fault ends the tick: one error box, the state before the step, and a
    // stopped page whose button says so.
    void a_fault_in_a_tick_stops_the_page() {
        start();
        tick();
        commit(w->Edit_DP2Mass, QStringLiteral("0"));
        double before[4];
        std::memcpy(before, w->dp.state, sizeof before);
        const int count = w->dp.count;
        tick();
        QCOMPARE(errors->messages.size(), 1);
        // Either message is accepted: with a zero mass, 0 / 0 is an invalid operation and x / 0 a
        // division by zero, and the test does not fix which is met first.
        QVERIFY(errors->messages[0] == QStringLiteral("不正な浮動小数点数演算命令") ||
                errors->messages[0] == QStringLiteral("0 による浮動小数点数除算"));
        QCOMPARE(std::memcmp(before, w->dp.state, sizeof before), 0);
        // count has already moved on when the step fails; only the state is put back.
        QCOMPARE(w->dp.count, count + 1);
        QVERIFY(!w->Timer_DP->isActive());
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Active"));
        QTest::mouseClick(w->Button_DPAnim, Qt::LeftButton);
        QVERIFY(w->Timer_DP->isActive());
        QCOMPARE(w->Button_DPAnim->text(), QStringLiteral("Disactive"));
    }

    // A coordinate beyond an int is an invalid operation, not undefined
    // behaviour.
    void a_coordinate_beyond_an_int_is_an_error() {
        commit(w->Edit_DPScale, QStringLiteral("1e12"));
        QCOMPARE(errors->messages, QStringList{QStringLiteral("不正な浮動小数点数演算命令")});
        // The value is stored before the redraw fails, so the error does not undo the edit.
        QCOMPARE(w->dp_scale, 1e12);
        commit(w->Edit_DPScale, QStringLiteral("1e308"));  // px itself overflows
        QCOMPARE(errors->messages.last(), QStringLiteral("浮動小数点数のオーバーフロー"));
        commit(w->Edit_DPScale, QStringLiteral("1"));
        commit(w->Edit_DP1Mass, QStringLiteral("1e307"));  // so does bob 1's radius
        QCOMPARE(errors->messages.last(), QStringLiteral("浮動小数点数のオーバーフロー"));
        commit(w->Edit_DP1Mass, QStringLiteral("1"));
        // Three messages in all: the mass commit raised its own overflow instead of matching the
        // one before it, and the two commits of "1" drew without error.
        QCOMPARE(errors->messages.size(), 3);
        QCOMPARE(at(w->dp.bob1_pos), QPoint(225, 112));
    }

    void a_negative_wait_fires_as_soon_as_idle() {
        commit(w->Edit_DPWait, QStringLiteral("-5"));
        // Negative waits are clamped to 0, which for a running QTimer means firing whenever the
        // event loop has nothing else to do.
        QCOMPARE(w->Timer_DP->interval(), 0);
        QVERIFY(errors->messages.isEmpty());
    }
};

// Generates main(), which runs the private slots as tests with init() and cleanup() around each.
// The moc file is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDPPage)
#include "test_dp_page.moc"
