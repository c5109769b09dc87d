// SPDX-License-Identifier: GPL-3.0-or-later
// "Initial state...": on every page in both forms a typed pose becomes the
// initial state and the page restarts from it; in Hamilton's form the
// momenta follow from the rates, so both forms then move alike; Cancel
// changes nothing; a cell refuses bad text with the page's message and
// "all" sets every pendulum.
#include "shell/gui_test_support.h"

#include "app/initial_state.h"

#include <QTableView>

#include <cmath>

class TestInitialState : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    // Answers the dialog with `answer` (nothing: Cancel), keeping what it was
    // shown.
    Pose shown;
    void answer(page::PageBase* p, std::optional<Pose> answer) {
        PageViews& v = w->views_of(p);
        v.ask_initial_state = [this, answer](QWidget*, const QString&, const Pose& current) {
            shown = current;
            return answer;
        };
        v.initial_state_entry->trigger();
    }

    // A pose of n pendulums: angle 10k degrees, rate -5k degrees per second.
    static Pose pose_of(int n) {
        Pose pose;
        for (int k = 1; k <= n; ++k) {
            pose.angles.push_back(10.0 * k * 3.141592653589793 / 180.0);
            pose.rates.push_back(-5.0 * k * 3.141592653589793 / 180.0);
        }
        return pose;
    }

private slots:
    void init() {
        errors = std::make_unique<ErrorRecorder>();
        w = shown_window();
        QVERIFY(w);
    }
    void cleanup() {
        w.reset();
        errors.reset();
    }

    void the_pose_becomes_the_start_data() {
        rows_of_every_system();
    }
    // The page restarts at the pose in either form; run from it, the two
    // forms stay together as far as the integration lets them.
    void the_pose_becomes_the_start() {
        QFETCH(int, index);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        const int n = p->pendulum_count();
        const Pose pose = pose_of(n);
        std::vector<std::vector<double>> runs;
        for (int form : {0, 1}) {
            choose(p->controls().equations, form);
            start_by_hand(*p);
            for (int i = 0; i < 3; ++i) p->run_tick();
            answer(p, pose);
            QCOMPARE(p->steps_taken(), 0);
            QCOMPARE(p->time(), 0.0);
            QCOMPARE(entries(p->current_state(), n), pose.angles);
            Pose back;
            p->initial_pose(back.angles, back.rates);
            QCOMPARE(back.angles, pose.angles);
            for (int k = 0; k < n; ++k)
                QVERIFY(std::fabs(back.rates[static_cast<std::size_t>(k)] - pose.rates[static_cast<std::size_t>(k)]) <
                        1e-12);
            for (int i = 0; i < 50; ++i) p->run_tick();
            runs.push_back(entries(p->current_state(), n));
        }
        for (int k = 0; k < n; ++k)
            QVERIFY2(std::fabs(runs[0][static_cast<std::size_t>(k)] - runs[1][static_cast<std::size_t>(k)]) < 1e-6,
                     qPrintable(QStringLiteral("%1: %2 %3").arg(k).arg(runs[0][k]).arg(runs[1][k])));
        QVERIFY(errors->messages.isEmpty());
    }

    // The dialog is shown the current start; Cancel leaves the page alone.
    void cancel_changes_nothing() {
        page::PageBase* p = &w->dp;
        const std::vector<double> before = entries(p->current_state(), 4);
        start_by_hand(*p);
        for (int i = 0; i < 7; ++i) p->run_tick();
        const std::vector<double> moving = entries(p->current_state(), 4);
        answer(p, std::nullopt);
        QCOMPARE(shown.angles, std::vector<double>(before.begin(), before.begin() + 2));
        QCOMPARE(shown.rates, (std::vector<double>{0.0, 0.0}));
        QCOMPARE(p->steps_taken(), 7);
        QCOMPARE(entries(p->current_state(), 4), moving);
    }

    // A cell converts as the page's edits do: degrees, the page's messages.
    void the_cells_take_what_the_edits_take() {
        PoseTable table(pose_of(3));
        const Pose before = table.pose();
        QCOMPARE(table.rowCount(), 4);
        QCOMPARE(table.text(1, PoseTable::Angle), QStringLiteral("10"));
        QCOMPARE(table.text(3, PoseTable::Rate), QStringLiteral("-15"));
        QCOMPARE(table.text(0, PoseTable::Angle), QString());  // not shared
        for (const QString& bad : {QStringLiteral("abc"), QStringLiteral("1e999"), QString()}) {
            QVERIFY(!table.setData(table.index(2, PoseTable::Angle), bad, Qt::EditRole));
            QCOMPARE(errors->messages.size(), 1);
            QCOMPARE(errors->messages[0], real_error(bad));
            errors->messages.clear();
        }
        QVERIFY(!table.setData(table.index(2, PoseTable::Angle), QStringLiteral("1e308"), Qt::EditRole));
        QCOMPARE(errors->messages.size(), 1);  // 1e308 degrees times pi overflow
        errors->messages.clear();
        QCOMPARE(table.pose().angles, before.angles);
        QCOMPARE(table.pose().rates, before.rates);

        QVERIFY(table.setData(table.index(0, PoseTable::Rate), QStringLiteral("90"), Qt::EditRole));
        QCOMPARE(table.pose().rates, std::vector<double>(3, 90.0 * 3.141592653589793 * (1.0 / 180.0)));
        QCOMPARE(table.text(0, PoseTable::Rate), QStringLiteral("90"));
        QVERIFY(table.setData(table.index(2, PoseTable::Angle), QStringLiteral(" -45 "), Qt::EditRole));
        QCOMPARE(table.pose().angles[1], -45.0 * 3.141592653589793 * (1.0 / 180.0));
        QCOMPARE(table.pose().angles[0], before.angles[0]);
        QVERIFY(errors->messages.isEmpty());
    }

    // At the pages' bound the table has its 10,001 rows.
    void ten_thousand_pendulums() {
        commit(w->Edit_CMPNumber, QStringLiteral("10000"));
        Pose pose;
        static_cast<page::PageBase&>(w->cmp).initial_pose(pose.angles, pose.rates);
        InitialStateDialog dialog(w.get(), w->cmp.title(), pose);
        QCOMPARE(dialog.view()->model()->rowCount(), 10001);
        QCOMPARE(dialog.table().text(10000, PoseTable::Angle),
                 page::text_of_value(pose.angles.back(), page::Conversion::Degrees));
    }
};

QTEST_MAIN(TestInitialState)
#include "test_initial_state.moc"
