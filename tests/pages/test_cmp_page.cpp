// SPDX-License-Identifier: GPL-3.0-or-later
// The "Multiple Pendulum" page driven through its widgets: the edits at
// start, the chain's drawing, the redraw column, the chain a new number
// gives, the circles of all pendulums made heavier, and the drag of a bob
// inside the chain. What the selector and the number edit do alike on every
// page is tested with the other pages.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <vector>

class TestCMPPage : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    CMPSystem& s() { return w->cmp.system; }
    // As the timer's binding calls it: through the guard.
    void tick() {
        guarded([&] { w->cmp.Timer_CMPTimer(w->cmp.Timer_CMP); });
    }
    void choose(int item) { ::choose(w->ComboBox_CMPi, item); }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(&TForm_Ondivar::TabSheet1, &TForm_Ondivar::Image_CMP, QSize(480, 480));
        QVERIFY(w);
        QCOMPARE(w->Image_CMP->size(), QSize(480, 480));
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    void edits_show_the_defaults_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("text");
        const char* rows[][2] = {
            {"Edit_CMPNumber", "6"},           {"Edit_CMPiMass", "1"},           {"Edit_CMPiLength", "1"},
            {"Edit_CMPiFriction", "0.01"},     {"Edit_CMPiTorqueBias", "0"},     {"Edit_CMPiTorqueAmplitude", "0"},
            {"Edit_CMPiTorqueFrequency", "0.5"}, {"Edit_CMPXAmplitude", "0"},    {"Edit_CMPXFrequency", "1"},
            {"Edit_CMPYAmplitude", "0"},       {"Edit_CMPYFrequency", "20"},     {"Edit_CMPGravity", "9.80665"},
            {"Edit_CMPStep", "0.01"},          {"Edit_CMPScale", "1"},           {"Edit_CMPWait", "10"},
        };
        for (const auto& row : rows) QTest::newRow(row[0]) << row[0] << row[1];
    }
    void edits_show_the_defaults() {
        QFETCH(QString, edit);
        QFETCH(QString, text);
        auto* e = w->TabSheet1->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        QCOMPARE(e->text(), text);
        QCOMPARE(items_of(w->ComboBox_CMPi), items_for(6));
        QCOMPARE(w->ComboBox_CMPi->currentIndex(), 0);
        QCOMPARE(w->ComboBox_CMPdvdt->currentText(), QStringLiteral("Lagrange"));
        QCOMPARE(w->Button_CMPAnim->text(), QStringLiteral("Active"));
        QVERIFY(errors->messages.isEmpty());
    }

    // px = 480 / 12 = 40: from the pivot at the centre the bobs hang at the
    // angles i pi / 6, 40 pixels apart; every bob's circle has radius
    // 0.02 x 6 x 40 = 4.8, the 1 % of the shorter side it keeps for any N.
    void draws_the_default_chain() {
        const QImage p = w->Image_CMP->picture();
        Point expected{240, 240};
        QCOMPARE(at(s().positions[0]), QPoint(240, 240));
        for (int i = 0; i < 6; ++i) {
            const double theta = i * page::kPi / 6;
            expected = {expected.x + 40 * std::sin(theta), expected.y + 40 * std::cos(theta)};
            const Point bob = s().positions[i + 1];
            QVERIFY2(std::fabs(bob.x - expected.x) < 1e-9 && std::fabs(bob.y - expected.y) < 1e-9,
                     qPrintable(QString::number(i)));
        }
        // The first and the last bob, where no rod crosses the circle's
        // middle row.
        QVERIFY(ring(p, s().positions[1], 4.8));
        QVERIFY(ring(p, s().positions[6], 4.8));
        // Rod 0 straight down from the pivot, rod 3 level from (294, 334)
        // to (334, 334).
        for (int y = 241; y < 275; y += 3) QVERIFY2(is_black(p, 240, y), qPrintable(QString::number(y)));
        for (int x = 300; x < 330; x += 3) QVERIFY2(is_black(p, x, 334), qPrintable(QString::number(x)));
        QVERIFY(is_white(p, 240, 300));  // below bob 0: nothing hangs there
        QVERIFY(is_white(p, 230, 240));  // beside the pivot
        QVERIFY(is_white(p, 314, 300));  // inside the arc of the chain
        QVERIFY(errors->messages.isEmpty());
    }

    // Which commits redraw: mass, length, scale, excitation and the number
    // do; friction, torques, gravity, step and wait do not.
    void the_redraw_column_data() {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<bool>("redraws");
        const std::pair<const char*, bool> rows[] = {
            {"Edit_CMPNumber", true},           {"Edit_CMPiMass", true},
            {"Edit_CMPiLength", true},          {"Edit_CMPiFriction", false},
            {"Edit_CMPiTorqueBias", false},     {"Edit_CMPiTorqueAmplitude", false},
            {"Edit_CMPiTorqueFrequency", false}, {"Edit_CMPXAmplitude", true},
            {"Edit_CMPXFrequency", true},       {"Edit_CMPYAmplitude", true},
            {"Edit_CMPYFrequency", true},       {"Edit_CMPGravity", false},
            {"Edit_CMPStep", false},            {"Edit_CMPScale", true},
            {"Edit_CMPWait", false},
        };
        for (const auto& [edit, redraw] : rows) QTest::newRow(edit) << edit << redraw;
    }
    void the_redraw_column() {
        QFETCH(QString, edit);
        QFETCH(bool, redraws);
        auto* e = w->TabSheet1->findChild<QLineEdit*>(edit);
        QVERIFY(e);
        QCOMPARE(::redraws(e, w->Image_CMP), redraws);
        QVERIFY(errors->messages.isEmpty());
    }

    // Three pendulums, committed while "pendulum #5" carries its own mass
    // and friction: every pendulum has its defaults again and the chain
    // starts from the angles 0, pi/3 and 2pi/3, drawn twice as large, its
    // circles 1 % of the picture's shorter side for a mass of 1, whatever N.
    void a_new_number_gives_a_chain_of_defaults() {
        choose(4);
        commit(w->Edit_CMPiMass, QStringLiteral("5"));
        commit(w->Edit_CMPiFriction, QStringLiteral("0.3"));
        QCOMPARE(s().mass[4], 5.0);
        QCOMPARE(s().tail_mass[0], 10.0);
        commit(w->Edit_CMPNumber, QStringLiteral("3"));
        QCOMPARE(s().number, 3);
        QCOMPARE(entries(s().mass, 3), (std::vector<double>{1, 1, 1}));
        QCOMPARE(entries(s().length, 3), (std::vector<double>{1, 1, 1}));
        QCOMPARE(entries(s().friction, 3), (std::vector<double>{0.01, 0.01, 0.01}));
        QCOMPARE(entries(s().torque_bias, 3), (std::vector<double>{0, 0, 0}));
        QCOMPARE(entries(s().torque_amplitude, 3), (std::vector<double>{0, 0, 0}));
        QCOMPARE(entries(s().torque_frequency, 3), (std::vector<double>{0.5, 0.5, 0.5}));
        QCOMPARE(entries(s().tail_mass, 3), (std::vector<double>{3, 2, 1}));
        const std::vector<double> initial{0, page::kPi / 3, 2 * page::kPi / 3, 0, 0, 0};
        for (int i = 0; i < 6; ++i) QVERIFY(std::fabs(s().initial[i] - initial[i]) < 1e-15);
        QCOMPARE(entries(s().state, 6), entries(s().initial, 6));
        // px = 480 / 6 = 80.
        QCOMPARE(at(s().positions[1]), QPoint(240, 320));
        QVERIFY(ring(w->Image_CMP->picture(), s().positions[1], 4.8));
        QVERIFY(errors->messages.isEmpty());
    }

    // "pendulum #*" with a mass of 2 refreshes the carried masses and
    // doubles every circle.
    void all_pendulums_of_mass_2_are_drawn_larger() {
        choose(6);
        // The chain in one straight line 0.3 rad off the vertical, inside the
        // picture and clear of the rings' sides.
        for (int i = 0; i < 6; ++i) s().state[i] = 0.3;
        commit(w->Edit_CMPiMass, QStringLiteral("2"));
        QCOMPARE(entries(s().mass, 6), std::vector<double>(6, 2.0));
        QCOMPARE(entries(s().tail_mass, 6), (std::vector<double>{12, 10, 8, 6, 4, 2}));
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(ring(w->Image_CMP->picture(), s().positions[i], 9.6), qPrintable(QString::number(i)));
        QVERIFY(errors->messages.isEmpty());
    }

    // Target 3 is the bob of pendulum 2: it turns about the bob of pendulum 1
    // toward the pointer, the pendulums below keep their angles and follow
    // it, every velocity is zeroed, and on a stopped page the pose becomes
    // the initial one that Reset returns to.
    void dragging_a_bob_inside_the_chain() {
        s().state[8] = 1.5;
        const Point joint = s().positions[2];
        const Point below = {s().positions[5].x - s().positions[4].x, s().positions[5].y - s().positions[4].y};
        QTest::mousePress(w->Image_CMP, Qt::LeftButton, {}, at(s().positions[3]));
        QCOMPARE(s().drag, 3);
        const QPoint pointer = at(joint) + QPoint(-30, -20);
        QTest::mouseMove(w->Image_CMP, pointer);
        QTest::mouseRelease(w->Image_CMP, Qt::LeftButton, {}, pointer);
        QCOMPARE(s().drag, -1);
        const double theta = std::atan2(pointer.y() - joint.y, joint.x - pointer.x()) - page::kHalfPi;
        QCOMPARE(s().state[2], theta);
        QCOMPARE(s().initial[2], theta);
        for (int i : {0, 1, 3, 4, 5}) QVERIFY(std::fabs(s().state[i] - i * page::kPi / 6) < 1e-15);
        QCOMPARE(entries(s().state + 6, 6), std::vector<double>(6, 0.0));
        // Redrawn at once: bob 2 lies on the line to the pointer, one rod
        // length (40 px) from its joint, and the rods below keep their angle.
        const Point bob = s().positions[3];
        QVERIFY(std::fabs(std::hypot(bob.x - joint.x, bob.y - joint.y) - 40) < 1e-9);
        QVERIFY(std::fabs((bob.x - joint.x) * (pointer.y() - joint.y) - (bob.y - joint.y) * (pointer.x() - joint.x)) <
                1e-9);
        QVERIFY(std::fabs(s().positions[5].x - s().positions[4].x - below.x) < 1e-9);
        QVERIFY(std::fabs(s().positions[5].y - s().positions[4].y - below.y) < 1e-9);
        for (int i = 0; i < 3; ++i) tick();
        QVERIFY(s().state[2] != theta);
        QTest::mouseClick(w->Button_CMPReset, Qt::LeftButton);
        QCOMPARE(s().state[2], theta);
        QCOMPARE(entries(s().state + 6, 6), std::vector<double>(6, 0.0));
        QVERIFY(errors->messages.isEmpty());
    }
};

QTEST_MAIN(TestCMPPage)
#include "test_cmp_page.moc"
