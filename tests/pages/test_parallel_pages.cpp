// SPDX-License-Identifier: GPL-3.0-or-later
// The "Parallel-Quadruple Pendulum" and "Parallel-Multiple Pendulum" pages
// driven through their widgets: the edits at start, the redraw column, the
// pair tab and the hinge edits, the drawing of the star, the drag of
// pendulum 1, and a single pendulum. What the selector and the number edit do
// alike on every page is tested with the other pages.
#include "shell/gui_test_support.h"

#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>

#include <cmath>
#include <vector>

namespace {

const char* const kCommonEdits[] = {"XAmplitude", "XFrequency", "YAmplitude", "YFrequency",
                                    "Gravity",    "Step",       "Scale",      "Wait"};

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
        for (QLineEdit* e : per_pendulum_edits(*w, &pg())) texts << e->text();
        return texts;
    }
    void choose(int item) { ::choose(selector(), item); }

    static void both_pages() {
        QTest::addColumn<QString>("page");
        QTest::newRow("SQRP") << "SQRP";
        QTest::newRow("SMRP") << "SMRP";
    }

private slots:
    void cleanup() {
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
        QCOMPARE(items_of(selector()), items_for(page == "SQRP" ? 4 : 10));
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

    // The pair tab ("pendulum #1 and #i") is enabled for every item but
    // pendulum #1. Pendulum 1's hinge entries enter nothing, yet "pendulum #*"
    // writes them with the rest: the distance, and the angle in radians.
    void the_pair_tab_and_the_hinge_edits_data() { both_pages(); }
    void the_pair_tab_and_the_hinge_edits() {
        QFETCH(QString, page);
        open(page);
        ParallelModel& m = model();
        const int n = m.number;
        for (int item = n; item >= 0; --item) {
            choose(item);
            QVERIFY2(pair_tab()->isEnabled() == (item != 0), qPrintable(QString::number(item)));
        }
        choose(n);
        commit(edit("1iDistance"), QStringLiteral("0.75"));
        commit(edit("1iAngle"), QStringLiteral("30"));
        QCOMPARE(entries(m.distance, n), std::vector<double>(n, 0.75));
        QCOMPARE(entries(m.angle, n), std::vector<double>(n, 30 * page::kPi * (1.0 / 180.0)));
        QVERIFY(errors->messages.isEmpty());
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
            const std::vector<double> carried = entries(s.state + 1, n - 1);
            QTest::mousePress(image(), Qt::LeftButton, {}, at(s.center_points[0]));
            QCOMPARE(s.drag, 1);
            QTest::mouseMove(image(), QPoint(200, 300));  // straight down from the pivot
            QTest::mouseRelease(image(), Qt::LeftButton, {}, QPoint(200, 300));
            QCOMPARE(s.state[0], 0.0);
            QCOMPARE(s.initial[0], 0.0);
            QCOMPARE(entries(s.state + 1, n - 1), carried);
            QCOMPARE(entries(s.state + n, n), std::vector<double>(n, 0.0));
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

    // One pendulum hangs on the pivot alone, pointing along +x: the picture
    // is one line from the pivot to (250, 200) and one circle of radius
    // 0.04 x 5 x 100 = 20 about its end, and nothing else.
    void a_single_pendulum_is_one_line_and_one_circle() {
        open("SMRP");
        commit(w->Edit_SMRPNumber, QStringLiteral("1"));
        QCOMPARE(items_of(selector()), items_for(1));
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
