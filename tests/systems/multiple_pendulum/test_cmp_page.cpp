// The "Multiple Pendulum" page driven through its widgets: the chain's
// drawing, the number edit, the pendulum selector and the drag of a bob
// inside the chain.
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
    // The user's pick of a selector item.
    void choose(int item) {
        w->ComboBox_CMPi->setCurrentIndex(item);
        emit w->ComboBox_CMPi->activated(item);
    }
    void start() {
        commit(w->Edit_CMPWait, QStringLiteral("100000"));  // ticks are driven by hand
        QTest::mouseClick(w->Button_CMPAnim, Qt::LeftButton);
        QVERIFY(w->cmp.Timer_CMP->isActive());
    }
    QStringList selector_items() const {
        QStringList items;
        for (int i = 0; i < w->ComboBox_CMPi->count(); ++i) items << w->ComboBox_CMPi->itemText(i);
        return items;
    }
    static QStringList items_for(int n) {
        QStringList items;
        for (int k = 1; k <= n; ++k) items << QStringLiteral("pendulum #%1").arg(k);
        return items << QStringLiteral("pendulum #*");
    }
    std::vector<double> vec(const double* v, int n) const { return {v, v + n}; }
    QStringList per_pendulum_texts() const {
        QStringList texts;
        for (QLineEdit* e : {w->Edit_CMPiMass, w->Edit_CMPiLength, w->Edit_CMPiFriction, w->Edit_CMPiTorqueBias,
                             w->Edit_CMPiTorqueAmplitude, w->Edit_CMPiTorqueFrequency})
            texts << e->text();
        return texts;
    }
    // A hollow circle of radius r about c: on its middle row the left and
    // right edges are drawn, and two pixels outside and inside them is
    // background (where no rod crosses).
    static bool ring(const QImage& p, Point c, double r) {
        const int y = static_cast<int>(c.y);
        const int left = static_cast<int>(c.x - r);
        const int right = static_cast<int>(c.x + r);
        return is_black(p, left, y) && is_white(p, left - 2, y) && is_white(p, left + 2, y) &&
               is_black(p, right, y) && is_white(p, right + 2, y) && is_white(p, right - 2, y);
    }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window(&TForm_Ondivar::TabSheet1, &TForm_Ondivar::Image_CMP, QSize(480, 480));
        QVERIFY(w);
        QCOMPARE(w->Image_CMP->size(), QSize(480, 480));
    }
    void cleanup() {
        fail_allocations_after(-1);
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
        QCOMPARE(selector_items(), items_for(6));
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

    // A new number while "pendulum #5" is current: the selector is refilled
    // with the first item current, every pendulum is back to its defaults,
    // the running motion restarts from the angles 0, pi/3 and 2pi/3, and the
    // per-pendulum edits keep the texts they had. The chain of three is drawn
    // twice as large, its circles as large as before.
    void a_new_number_while_a_pendulum_is_current() {
        choose(4);
        commit(w->Edit_CMPiMass, QStringLiteral("5"));
        commit(w->Edit_CMPiFriction, QStringLiteral("0.3"));
        QCOMPARE(s().mass[4], 5.0);
        QCOMPARE(s().tail_mass[0], 10.0);
        const QStringList texts = per_pendulum_texts();
        start();
        tick();
        tick();
        commit(w->Edit_CMPNumber, QStringLiteral("3"));
        QCOMPARE(s().number, 3);
        QCOMPARE(selector_items(), items_for(3));
        QCOMPARE(w->ComboBox_CMPi->currentIndex(), 0);
        QCOMPARE(vec(s().mass, 3), (std::vector<double>{1, 1, 1}));
        QCOMPARE(vec(s().length, 3), (std::vector<double>{1, 1, 1}));
        QCOMPARE(vec(s().friction, 3), (std::vector<double>{0.01, 0.01, 0.01}));
        QCOMPARE(vec(s().torque_bias, 3), (std::vector<double>{0, 0, 0}));
        QCOMPARE(vec(s().torque_amplitude, 3), (std::vector<double>{0, 0, 0}));
        QCOMPARE(vec(s().torque_frequency, 3), (std::vector<double>{0.5, 0.5, 0.5}));
        QCOMPARE(vec(s().tail_mass, 3), (std::vector<double>{3, 2, 1}));
        const std::vector<double> initial{0, page::kPi / 3, 2 * page::kPi / 3, 0, 0, 0};
        for (int i = 0; i < 6; ++i) QVERIFY(std::fabs(s().initial[i] - initial[i]) < 1e-15);
        QCOMPARE(vec(s().state, 6), vec(s().initial, 6));
        QCOMPARE(s().count, 0);
        QVERIFY(w->cmp.Timer_CMP->isActive());
        QCOMPARE(per_pendulum_texts(), texts);
        // px = 480 / 6 = 80.
        QCOMPARE(at(s().positions[1]), QPoint(240, 320));
        QVERIFY(ring(w->Image_CMP->picture(), s().positions[1], 4.8));
        QVERIFY(errors->messages.isEmpty());
    }

    void a_number_below_one_is_put_back_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << "0";
        QTest::newRow("-2") << "-2";
    }
    void a_number_below_one_is_put_back() {
        QFETCH(QString, text);
        choose(2);
        tick();
        const std::vector<double> state = vec(s().state, 12);
        commit(w->Edit_CMPNumber, text);
        QCOMPARE(w->Edit_CMPNumber->text(), QStringLiteral("6"));
        QCOMPARE(s().number, 6);
        QCOMPARE(selector_items(), items_for(6));
        QCOMPARE(w->ComboBox_CMPi->currentIndex(), 2);
        QCOMPARE(vec(s().state, 12), state);
        QCOMPARE(s().count, 1);
        QVERIFY(errors->messages.isEmpty());
    }

    // 1001 is refused with an error naming the range and nothing changes, a
    // running page keeps running; 1000 is taken.
    void the_number_is_bounded() {
        choose(2);
        start();
        tick();
        const std::vector<double> state = vec(s().state, 12);
        const QStringList texts = per_pendulum_texts();
        commit(w->Edit_CMPNumber, QStringLiteral("1001"));
        QCOMPARE(errors->messages,
                 QStringList{QStringLiteral("The number of pendulum must be from 1 to 1000; it stays 6.")});
        QCOMPARE(w->Edit_CMPNumber->text(), QStringLiteral("1001"));
        QCOMPARE(s().number, 6);
        QCOMPARE(selector_items(), items_for(6));
        QCOMPARE(w->ComboBox_CMPi->currentIndex(), 2);
        QCOMPARE(vec(s().state, 12), state);
        QCOMPARE(s().count, 1);
        QCOMPARE(per_pendulum_texts(), texts);
        QVERIFY(w->cmp.Timer_CMP->isActive());
        QCOMPARE(w->Button_CMPAnim->text(), QStringLiteral("Disactive"));
        commit(w->Edit_CMPNumber, QStringLiteral("1000"));
        QCOMPARE(s().number, 1000);
        QCOMPARE(w->ComboBox_CMPi->count(), 1001);
        QCOMPARE(errors->messages.size(), 1);
    }

    // Whichever allocation of the new chain the heap refuses, the commit is
    // refused as a whole: one plain message, the chain, its drawing, the
    // selector and the edits as they were; the next attempt succeeds.
    void a_failed_allocation_changes_nothing() {
        choose(3);
        commit(w->Edit_CMPiLength, QStringLiteral("0.5"));
        tick();
        const std::vector<double> state = vec(s().state, 12);
        const std::vector<double> lengths = vec(s().length, 6);
        const Point last_bob = s().positions[6];
        const QStringList texts = per_pendulum_texts();
        int refusals = 0;
        for (int successes = 0; successes < 100; ++successes) {
            errors->messages.clear();
            fail_allocations_after(successes);
            commit(w->Edit_CMPNumber, QStringLiteral("8"));
            fail_allocations_after(-1);
            if (s().number == 8) break;
            ++refusals;
            const QString at_count = QString::number(successes);
            QVERIFY2(errors->messages ==
                         QStringList{QStringLiteral(
                             "There is not enough memory for 8 pendulums; the number of pendulum stays 6.")},
                     qPrintable(at_count));
            QCOMPARE(s().number, 6);
            QCOMPARE(vec(s().state, 12), state);
            QCOMPARE(vec(s().length, 6), lengths);
            QCOMPARE(s().positions[6].x, last_bob.x);
            QCOMPARE(s().positions[6].y, last_bob.y);
            QCOMPARE(selector_items(), items_for(6));
            QCOMPARE(w->ComboBox_CMPi->currentIndex(), 3);
            QCOMPARE(w->Edit_CMPNumber->text(), QStringLiteral("8"));
            QCOMPARE(per_pendulum_texts(), texts);
        }
        QVERIFY(refusals > 0);
        QCOMPARE(s().number, 8);
        QCOMPARE(selector_items(), items_for(8));
        QVERIFY(errors->messages.isEmpty());
        tick();  // the new chain is whole enough to step
        QCOMPARE(s().count, 1);
    }

    // "pendulum #*" leaves the edits as they are and writes every entry: a
    // mass of 2 refreshes the carried masses and doubles every circle. The
    // selector alone neither redraws nor resets; with no item current a
    // commit writes nothing.
    void the_selector_and_all_pendulums() {
        choose(2);
        commit(w->Edit_CMPiLength, QStringLiteral("0.75"));
        commit(w->Edit_CMPiTorqueBias, QStringLiteral("0.2"));
        choose(0);
        QCOMPARE(w->Edit_CMPiLength->text(), QStringLiteral("1"));
        tick();
        QImage painted = w->Image_CMP->picture();
        painted.fill(Qt::red);
        w->Image_CMP->setPicture(painted);
        choose(2);
        QCOMPARE(w->Edit_CMPiLength->text(), QStringLiteral("0.75"));
        QCOMPARE(w->Edit_CMPiTorqueBias->text(), QStringLiteral("0.2"));
        choose(6);
        QCOMPARE(w->Edit_CMPiLength->text(), QStringLiteral("0.75"));
        QCOMPARE(w->Edit_CMPiTorqueBias->text(), QStringLiteral("0.2"));
        QCOMPARE(s().count, 1);
        QCOMPARE(w->Image_CMP->picture().pixelColor(0, 0), QColor(Qt::red));

        for (int i = 0; i < 6; ++i) s().state[i] = 0.0;  // every rod straight down, clear of the rings
        commit(w->Edit_CMPiMass, QStringLiteral("2"));
        QCOMPARE(vec(s().mass, 6), std::vector<double>(6, 2.0));
        QCOMPARE(vec(s().tail_mass, 6), (std::vector<double>{12, 10, 8, 6, 4, 2}));
        for (int i = 1; i <= 6; ++i)
            QVERIFY2(ring(w->Image_CMP->picture(), s().positions[i], 9.6), qPrintable(QString::number(i)));

        w->ComboBox_CMPi->setCurrentIndex(-1);
        commit(w->Edit_CMPiMass, QStringLiteral("7"));
        QCOMPARE(vec(s().mass, 6), std::vector<double>(6, 2.0));
        QCOMPARE(vec(s().tail_mass, 6), (std::vector<double>{12, 10, 8, 6, 4, 2}));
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
        QCOMPARE(vec(s().state + 6, 6), std::vector<double>(6, 0.0));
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
        QCOMPARE(vec(s().state + 6, 6), std::vector<double>(6, 0.0));
        QVERIFY(errors->messages.isEmpty());
    }
};

QTEST_MAIN(TestCMPPage)
#include "test_cmp_page.moc"
