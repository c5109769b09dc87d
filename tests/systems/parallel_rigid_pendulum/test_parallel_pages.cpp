// The "Parallel-Quadruple Pendulum" and "Parallel-Multiple Pendulum" pages
// driven through their widgets: the edits at start, the redraw column, the
// pendulum selector and its pair tab, the drawing of the star, the drag of
// pendulum 1, and the multiple page's number edit.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <vector>

namespace {

const char* const kPerPendulumEdits[] = {"iMass",     "iLength",     "1iDistance",         "1iAngle",
                                         "iInertia",  "iFriction",   "iTorqueBias",        "iTorqueAmplitude",
                                         "iTorqueFrequency"};
const char* const kCommonEdits[] = {"XAmplitude", "XFrequency", "YAmplitude", "YFrequency",
                                    "Gravity",    "Step",       "Scale",      "Wait"};

QStringList items_for(int n) {
    QStringList items;
    for (int k = 1; k <= n; ++k) items << QStringLiteral("pendulum #%1").arg(k);
    return items << QStringLiteral("pendulum #*");
}

std::vector<double> vec(const double* v, int n) { return {v, v + n}; }

// The left edge of a hollow circle of radius r about c on its middle row:
// drawn there, background two pixels outside and inside.
bool left_edge(const QImage& p, Point c, double r) {
    const int y = static_cast<int>(c.y);
    const int x = static_cast<int>(c.x - r);
    return is_black(p, x, y) && is_white(p, x - 2, y) && is_white(p, x + 2, y);
}

}  // namespace

class TestParallelPages : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;
    QString abbr;  // "SQRP" or "SMRP"

    // The page's tab in front and its image 400 x 400, so that px = 100 and
    // the pivot rests at (200, 200).
    void open(const QString& page) {
        abbr = page;
        errors = std::make_unique<ErrorRecorder>();
        w = page == "SQRP" ? shown_window(&TForm_Ondivar::TabSheet_SQRP, &TForm_Ondivar::Image_SQRP, QSize(400, 400))
                           : shown_window(&TForm_Ondivar::TabSheet_SMRP, &TForm_Ondivar::Image_SMRP, QSize(400, 400));
        QVERIFY(w);
        QCOMPARE(image()->size(), QSize(400, 400));
    }
    page::PageBase& pg() const {
        if (abbr == "SQRP") return w->sqrp;
        return w->smrp;
    }
    ParallelModel& model() const {
        if (abbr == "SQRP") return w->sqrp.system;
        return w->smrp.system;
    }
    // The fields beyond the model block, alike in both records.
    template <class Fn>
    void with_record(Fn fn) {
        if (abbr == "SQRP")
            fn(w->sqrp.system);
        else
            fn(w->smrp.system);
    }
    ImageView* image() const { return pg().controls().image; }
    QComboBox* selector() const { return pg().controls().selector; }
    QLineEdit* edit(const QString& role) const {
        return w->findChild<QLineEdit*>(QStringLiteral("Edit_%1%2").arg(abbr, role));
    }
    QWidget* pair_tab() const { return w->findChild<QWidget*>(QStringLiteral("TabSheet_%1").arg(abbr) + "1i"); }
    QStringList per_pendulum_texts() const {
        QStringList texts;
        for (const char* role : kPerPendulumEdits) texts << edit(role)->text();
        return texts;
    }
    QStringList selector_items() const {
        QStringList items;
        for (int i = 0; i < selector()->count(); ++i) items << selector()->itemText(i);
        return items;
    }
    // The user's pick of a selector item.
    void choose(int item) {
        selector()->setCurrentIndex(item);
        emit selector()->activated(item);
    }
    void tick() {
        page::PageBase& p = pg();
        p.run_tick();
    }
    void start() {
        commit(edit("Wait"), QStringLiteral("100000"));  // ticks are driven by hand
        QTest::mouseClick(pg().controls().start_button, Qt::LeftButton);
        QVERIFY(pg().timer()->isActive());
    }
    void paint_over() {
        QImage painted = image()->picture();
        painted.fill(Qt::red);
        image()->setPicture(painted);
    }
    bool painted_over() const { return image()->picture().pixelColor(0, 0) == QColor(Qt::red); }

    static void both_pages() {
        QTest::addColumn<QString>("page");
        QTest::newRow("SQRP") << "SQRP";
        QTest::newRow("SMRP") << "SMRP";
    }

private slots:
    void cleanup() {
        fail_allocations_after(-1);
        w.reset();
        errors.reset();
    }

    // What the edits show at start, and for every other pendulum once it is
    // chosen; the pair tab is enabled for every pendulum but the first.
    void edits_at_start_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("item");
        QTest::addColumn<QStringList>("texts");
        const QStringList rest = {"0.01", "0", "0", "0.5"};
        QTest::newRow("SQRP #1") << "SQRP" << 0 << QStringList{"5", "0.2", "0", "0", "0.966666666666667"} + rest;
        QTest::newRow("SQRP #2") << "SQRP" << 1 << QStringList{"1", "0.5", "1", "90", "0.0833333333333333"} + rest;
        QTest::newRow("SQRP #3") << "SQRP" << 2 << QStringList{"1", "0.5", "1", "-90", "0.0833333333333333"} + rest;
        QTest::newRow("SQRP #4") << "SQRP" << 3
                                 << QStringList{"2", "0.353553390593274", "1", "0", "0.416666666666667"} + rest;
        QTest::newRow("SMRP #1") << "SMRP" << 0 << QStringList{"5", "0.5", "0", "0", "0.1"} + rest;
        for (int k = 2; k <= 10; ++k)
            QTest::addRow("SMRP #%d", k) << "SMRP" << k - 1
                                         << QStringList{"1", "0.5", "1", QString::number(40 * (k - 1)), "0.1"} + rest;
    }
    void edits_at_start() {
        QFETCH(QString, page);
        QFETCH(int, item);
        QFETCH(QStringList, texts);
        open(page);
        if (item != 0) choose(item);
        QCOMPARE(per_pendulum_texts(), texts);
        QCOMPARE(pair_tab()->isEnabled(), item != 0);
        QStringList common;
        for (const char* role : kCommonEdits) common << edit(role)->text();
        QCOMPARE(common, (QStringList{"0", "1", "0", "20", "9.80665", "0.01", "1", "10"}));
        QCOMPARE(pg().controls().equations->currentIndex(), 0);
        QCOMPARE(selector_items(), items_for(page == "SQRP" ? 4 : 10));
        if (page == "SMRP") QCOMPARE(w->Edit_SMRPNumber->text(), QStringLiteral("10"));
        QVERIFY(errors->messages.isEmpty());
    }

    // Which commits redraw: what shapes the bodies and where they hang, the
    // excitation and the scale (and, through Reset, the number); friction,
    // torques, gravity, step and wait do not. The pair tab's edits are
    // reached with pendulum #2 chosen.
    void the_redraw_column_data() {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("redraws");
        const std::pair<const char*, bool> rows[] = {
            {"iMass", true},          {"iLength", true},          {"1iDistance", true},
            {"1iAngle", true},        {"iInertia", true},         {"iFriction", false},
            {"iTorqueBias", false},   {"iTorqueAmplitude", false}, {"iTorqueFrequency", false},
            {"XAmplitude", true},     {"XFrequency", true},       {"YAmplitude", true},
            {"YFrequency", true},     {"Gravity", false},         {"Step", false},
            {"Scale", true},          {"Wait", false},
        };
        for (const char* page : {"SQRP", "SMRP"})
            for (const auto& [role, redraw] : rows) QTest::addRow("%s %s", page, role) << page << role << redraw;
        QTest::newRow("SMRP Number") << "SMRP" << "Number" << true;
    }
    void the_redraw_column() {
        QFETCH(QString, page);
        QFETCH(QString, role);
        QFETCH(bool, redraws);
        open(page);
        choose(1);
        QLineEdit* e = edit(role);
        QVERIFY(e);
        QCOMPARE(::redraws(e, image()), redraws);
        QVERIFY(errors->messages.isEmpty());
    }

    // The selector alone changes nothing in the record and does not redraw;
    // "pendulum #*" leaves the edits as they are and writes every entry,
    // pendulum 1's distance and angle included; a text that does not convert
    // writes none; with no item current nothing is written.
    void the_selector_writes_through_data() { both_pages(); }
    void the_selector_writes_through() {
        QFETCH(QString, page);
        open(page);
        ParallelModel& m = model();
        const int n = m.number;
        const std::vector<double> masses = vec(m.mass, n);
        const std::vector<double> angles = vec(m.angle, n);
        paint_over();
        for (int item = n; item >= 0; --item) {
            choose(item);
            QCOMPARE(pair_tab()->isEnabled(), item != 0);
        }
        choose(1);
        const QStringList texts = per_pendulum_texts();
        choose(n);
        QCOMPARE(per_pendulum_texts(), texts);
        QVERIFY(painted_over());
        QCOMPARE(vec(m.mass, n), masses);
        QCOMPARE(vec(m.angle, n), angles);
        QCOMPARE(pg().steps_taken(), 0);

        commit(edit("1iDistance"), QStringLiteral("0.75"));
        commit(edit("1iAngle"), QStringLiteral("30"));
        commit(edit("iMass"), QStringLiteral("2"));
        commit(edit("iTorqueBias"), QStringLiteral("0.25"));
        QCOMPARE(vec(m.distance, n), std::vector<double>(n, 0.75));
        QCOMPARE(vec(m.angle, n), std::vector<double>(n, 30 * page::kPi * (1.0 / 180.0)));
        QCOMPARE(vec(m.mass, n), std::vector<double>(n, 2.0));
        QCOMPARE(vec(m.torque_bias, n), std::vector<double>(n, 0.25));
        commit(edit("iLength"), QStringLiteral("abc"));
        QCOMPARE(errors->messages, QStringList{real_error("abc")});
        choose(0);
        QCOMPARE(edit("iLength")->text(), page == "SQRP" ? QStringLiteral("0.2") : QStringLiteral("0.5"));
        QCOMPARE(edit("1iAngle")->text(), QStringLiteral("30"));

        choose(2);
        commit(edit("iInertia"), QStringLiteral("0.5"));
        QCOMPARE(m.inertia[2], 0.5);
        QVERIFY(m.inertia[1] != 0.5 && m.inertia[3] != 0.5);
        selector()->setCurrentIndex(-1);
        commit(edit("iInertia"), QStringLiteral("7"));
        commit(edit("iMass"), QStringLiteral("7"));
        QCOMPARE(vec(m.mass, n), std::vector<double>(n, 2.0));
        for (int i = 0; i < n; ++i) QVERIFY(m.inertia[i] != 7.0);
        QCOMPARE(errors->messages.size(), 1);
    }

    // Dragging pendulum 1 turns the whole star: every hinge moves with it,
    // the carried pendulums keep their angles and hang from the new hinges.
    // On a stopped page the pose is also the initial one.
    void dragging_pendulum_1_turns_the_star_data() { both_pages(); }
    void dragging_pendulum_1_turns_the_star() {
        QFETCH(QString, page);
        open(page);
        with_record([&](auto& s) {
            const int n = s.number;
            const std::vector<double> carried = vec(s.state + 1, n - 1);
            QTest::mousePress(image(), Qt::LeftButton, {}, at(s.center_points[0]));
            QCOMPARE(s.drag, 1);
            QTest::mouseMove(image(), QPoint(200, 300));  // straight down from the pivot
            QTest::mouseRelease(image(), Qt::LeftButton, {}, QPoint(200, 300));
            QCOMPARE(s.state[0], 0.0);
            QCOMPARE(s.initial[0], 0.0);
            QCOMPARE(vec(s.state + 1, n - 1), carried);
            QCOMPARE(vec(s.state + n, n), std::vector<double>(n, 0.0));
            QCOMPARE(at(s.center_points[0]), QPoint(200, 200 + static_cast<int>(100 * s.length[0])));
            for (int i = 1; i < n; ++i) {
                const Point h{200 + 100 * s.distance[i] * std::sin(s.angle[i]),
                              200 + 100 * s.distance[i] * std::cos(s.angle[i])};
                const Point c{h.x + 100 * s.length[i] * std::sin(s.state[i]),
                              h.y + 100 * s.length[i] * std::cos(s.state[i])};
                QVERIFY2(std::fabs(s.hinge_points[i].x - h.x) < 1e-9 && std::fabs(s.hinge_points[i].y - h.y) < 1e-9,
                         qPrintable(QString::number(i + 1)));
                QVERIFY2(std::fabs(s.center_points[i].x - c.x) < 1e-9 && std::fabs(s.center_points[i].y - c.y) < 1e-9,
                         qPrintable(QString::number(i + 1)));
            }
        });
        QVERIFY(errors->messages.isEmpty());
    }

    // The default pose at px = 100: pendulum 1's centre of mass straight
    // above the pivot, hinge 2 to the left, hinge 3 to the right, hinge 4
    // above; pendulums 2 and 4 point left, 3 straight up. With "pendulum #*"
    // and mass 2 the four circles are of one size.
    void draws_the_default_quadruple_data() {
        QTest::addColumn<bool>("all_mass_2");
        QTest::newRow("defaults") << false;
        QTest::newRow("all of mass 2") << true;
    }
    void draws_the_default_quadruple() {
        QFETCH(bool, all_mass_2);
        open("SQRP");
        const SQRPSystem& s = w->sqrp.system;
        if (all_mass_2) {
            choose(4);
            commit(w->Edit_SQRPiMass, QStringLiteral("2"));
        }
        const QPoint hinges[] = {{200, 200}, {100, 199}, {300, 200}, {200, 100}};
        const QPoint centres[] = {{200, 180}, {50, 199}, {300, 150}, {164, 100}};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(at(s.hinge_points[i]), hinges[i]);
            QCOMPARE(at(s.center_points[i]), centres[i]);
        }
        const QImage p = image()->picture();
        QVERIFY(is_black(p, 200, 190));  // pivot to centre 1
        QVERIFY(is_black(p, 200, 120));  // pivot to hinge 4
        QVERIFY(is_black(p, 250, 200));  // pivot to hinge 3
        QVERIFY(is_black(p, 300, 175));  // hinge 3 to centre 3
        QVERIFY(is_black(p, 75, 199));   // hinge 2 to centre 2
        QVERIFY(is_black(p, 180, 100));  // hinge 4 to centre 4
        const double radii[] = {20, 4, 4, 8};
        for (int i = 0; i < 4; ++i) {
            const double r = all_mass_2 ? 8 : radii[i];
            QVERIFY2(left_edge(p, s.center_points[i], r), qPrintable(QString::number(i + 1)));
        }
        QVERIFY(is_white(p, 250, 250));
        QVERIFY(is_white(p, 150, 150));
        QVERIFY(is_white(p, 200, 60));
        QVERIFY(errors->messages.isEmpty());
    }

    // A quarter turn of pendulum 4's hinge from pendulum 1's centre-of-mass
    // line puts it onto pendulum 2's hinge.
    void a_hinge_angle_of_90_degrees() {
        open("SQRP");
        const SQRPSystem& s = w->sqrp.system;
        choose(3);
        commit(w->Edit_SQRP1iAngle, QStringLiteral("90"));
        QCOMPARE(s.angle[3], page::kHalfPi);
        QCOMPARE(s.angle[1], page::kHalfPi);
        QVERIFY(std::fabs(s.hinge_points[3].x - s.hinge_points[1].x) < 1e-9);
        QVERIFY(std::fabs(s.hinge_points[3].y - s.hinge_points[1].y) < 1e-9);
        QVERIFY(errors->messages.isEmpty());
    }

    // 0 or a negative number puts the current number back into the edit and
    // changes nothing else.
    void a_number_below_one_is_put_back_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << "0";
        QTest::newRow("-3") << "-3";
    }
    void a_number_below_one_is_put_back() {
        QFETCH(QString, text);
        open("SMRP");
        SMRPSystem& s = w->smrp.system;
        choose(2);
        commit(w->Edit_SMRPiMass, QStringLiteral("3"));
        tick();
        const std::vector<double> state = vec(s.state, 20);
        paint_over();
        commit(w->Edit_SMRPNumber, text);
        QCOMPARE(w->Edit_SMRPNumber->text(), QStringLiteral("10"));
        QCOMPARE(s.number, 10);
        QCOMPARE(s.mass[2], 3.0);
        QCOMPARE(selector_items(), items_for(10));
        QCOMPARE(w->ComboBox_SMRPi->currentIndex(), 2);
        QCOMPARE(vec(s.state, 20), state);
        QCOMPARE(s.count, 1);
        QVERIFY(painted_over());
        QVERIFY(errors->messages.isEmpty());
    }

    // Above the bound the number is refused with an error that names the
    // range, and nothing changes: a running page keeps running.
    void the_number_is_bounded() {
        open("SMRP");
        SMRPSystem& s = w->smrp.system;
        choose(3);
        start();
        tick();
        const std::vector<double> state = vec(s.state, 20);
        const QStringList texts = per_pendulum_texts();
        commit(w->Edit_SMRPNumber, QStringLiteral("10001"));
        QCOMPARE(errors->messages,
                 QStringList{QStringLiteral("The number of pendulum must be from 1 to 10000; it stays 10.")});
        QCOMPARE(w->Edit_SMRPNumber->text(), QStringLiteral("10001"));
        QCOMPARE(s.number, 10);
        QCOMPARE(selector_items(), items_for(10));
        QCOMPARE(w->ComboBox_SMRPi->currentIndex(), 3);
        QCOMPARE(vec(s.state, 20), state);
        QCOMPARE(s.count, 1);
        QCOMPARE(per_pendulum_texts(), texts);
        QVERIFY(w->smrp.Timer_SMRP->isActive());
        QCOMPARE(w->Button_SMRPAnim->text(), QStringLiteral("Disactive"));
    }

    // Whichever allocation of the new system the heap refuses, the commit is
    // refused whole: one plain message; the record, its drawing, the selector
    // and the edits as they were; the next attempt succeeds.
    void a_failed_allocation_changes_nothing() {
        open("SMRP");
        SMRPSystem& s = w->smrp.system;
        choose(3);
        commit(w->Edit_SMRPiLength, QStringLiteral("0.25"));
        tick();
        const std::vector<double> state = vec(s.state, 20);
        const std::vector<double> lengths = vec(s.length, 10);
        const Point last = s.center_points[9];
        const QStringList texts = per_pendulum_texts();
        int refusals = 0;
        for (int successes = 0; successes < 100; ++successes) {
            errors->messages.clear();
            fail_allocations_after(successes);
            commit(w->Edit_SMRPNumber, QStringLiteral("12"));
            fail_allocations_after(-1);
            if (s.number == 12) break;
            ++refusals;
            QVERIFY2(errors->messages ==
                         QStringList{QStringLiteral(
                             "There is not enough memory for 12 pendulums; the number of pendulum stays 10.")},
                     qPrintable(QString::number(successes)));
            QCOMPARE(vec(s.state, 20), state);
            QCOMPARE(vec(s.length, 10), lengths);
            QCOMPARE(s.center_points[9].x, last.x);
            QCOMPARE(s.center_points[9].y, last.y);
            QCOMPARE(selector_items(), items_for(10));
            QCOMPARE(w->ComboBox_SMRPi->currentIndex(), 3);
            QCOMPARE(w->Edit_SMRPNumber->text(), QStringLiteral("12"));
            QCOMPARE(per_pendulum_texts(), texts);
        }
        QVERIFY(refusals > 0);
        QCOMPARE(s.number, 12);
        QCOMPARE(selector_items(), items_for(12));
        QVERIFY(errors->messages.isEmpty());
        tick();
        QCOMPARE(s.count, 1);
    }

    // One pendulum hangs on the pivot alone, pointing along +x: the picture
    // is one line from the pivot to (250, 200) and one circle of radius
    // 0.04 x 5 x 100 = 20 about its end, and nothing else.
    void a_single_pendulum_is_one_line_and_one_circle() {
        open("SMRP");
        commit(w->Edit_SMRPNumber, QStringLiteral("1"));
        QCOMPARE(selector_items(), items_for(1));
        const SMRPSystem& s = w->smrp.system;
        QCOMPARE(at(s.center_points[0]), QPoint(250, 200));
        const QImage p = image()->picture();
        QVERIFY(is_black(p, 215, 200));
        QVERIFY(is_black(p, 250, 180) && is_white(p, 250, 178) && is_white(p, 250, 182));  // the circle's top
        int black = 0;
        for (int y = 0; y < p.height(); ++y) {
            for (int x = 0; x < p.width(); ++x) {
                if (p.pixelColor(x, y) == Qt::white) continue;
                ++black;
                const bool on_line = y == 200 && x >= 200 && x <= 250;
                const bool on_circle = std::fabs(std::hypot(x - 249.5, y - 199.5) - 20) < 2;
                QVERIFY2(on_line || on_circle, qPrintable(QStringLiteral("%1, %2").arg(x).arg(y)));
            }
        }
        QVERIFY(black > 100);
        QVERIFY(errors->messages.isEmpty());
    }
};

QTEST_MAIN(TestParallelPages)
#include "test_parallel_pages.moc"
