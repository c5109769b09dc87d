// SPDX-License-Identifier: GPL-3.0-or-later
// The graph window's Modes and Divergence tabs on the window's pages: the
// modes listed are the page's, a mode's shape is plotted, "Start in this
// mode" restarts the page there, the stability line follows the step and
// the integrator, a system without a stable rest says why; the divergence
// plotted is the twin's, with its exponent.
#include "shell/gui_test_support.h"

#include "files/records.h"
#include "views/graph_window.h"

#include <cmath>

class TestGraphTabs : public QObject {
    Q_OBJECT

    std::unique_ptr<TForm_Ondivar> w;
    std::unique_ptr<ErrorRecorder> errors;

    views::GraphWindow* graphs_of(page::PageBase* p) {
        PageViews& v = w->views_of(p);
        v.graphs_view->trigger();
        return v.graph_window();
    }
    // The modes of the page's record as it stands, found on a copy.
    static NormalModes modes_of(page::PageBase* p) {
        sim::Record record(p->system_info());
        files::apply(p->setup(), record);
        return p->system_info().modes(record.model());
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

    void the_modes_tab_lists_plots_and_starts_data() {
        rows_of_every_system();
    }
    void the_modes_tab_lists_plots_and_starts() {
        QFETCH(int, index);
        page::PageBase* p = pages_of(*w)[static_cast<std::size_t>(index)];
        views::GraphWindow* g = graphs_of(p);
        g->show_plot(views::GraphWindow::Plot::Modes);
        g->refresh();
        const NormalModes modes = modes_of(p);
        QCOMPARE(g->listed_frequencies(), modes.frequencies());
        const int k = modes.size() - 1;
        g->choose_mode(k);
        QCOMPARE(g->chosen_mode(), k);
        QCOMPARE(g->plotted_shape(), modes.shape(k));
        QVERIFY(g->stability_line().contains(QStringLiteral("is stable near rest")));

        start_by_hand(*p);
        for (int i = 0; i < 5; ++i) p->run_tick();
        g->set_mode_amplitude(QStringLiteral("2"));
        g->start_in_chosen_mode();
        QVERIFY(errors->messages.isEmpty());
        QCOMPARE(p->steps_taken(), 0);
        const std::vector<double> shape = modes.shape(k);
        Pose pose;
        p->initial_pose(pose.angles, pose.rates);
        for (int i = 0; i < p->pendulum_count(); ++i) {
            const auto at = static_cast<std::size_t>(i);
            QVERIFY(std::fabs(pose.angles[at] - (modes.rest().angles[at] + 2.0 / 57.29577951308232 * shape[at])) <
                    1e-15);
            QVERIFY(std::fabs(pose.rates[at]) < 1e-12);
        }

        // A step past the bound is warned of, and an adaptive integrator
        // takes it away.
        commit(p->controls().step, real_to_text(3.0 / modes.highest_frequency()));
        g->refresh();
        QVERIFY2(g->stability_line().contains(QStringLiteral("不安定")), qPrintable(g->stability_line()));
        p->choose_integrator(IntegratorKind::Fehlberg78);
        g->refresh();
        QVERIFY(g->stability_line().contains(QStringLiteral("adaptive")));
        QVERIFY(errors->messages.isEmpty());
        g->close();
    }

    // A commit that changes the physics finds the modes again; a system
    // without a stable rest says why; a bad amplitude is refused with the
    // page's words and changes nothing.
    void the_modes_follow_the_page() {
        page::PageBase* p = &w->dp;
        views::GraphWindow* g = graphs_of(p);
        g->show_plot(views::GraphWindow::Plot::Modes);
        g->refresh();
        const std::vector<double> before = g->listed_frequencies();
        commit(w->Edit_DP2Mass, QStringLiteral("3"));
        g->refresh();
        QVERIFY(g->listed_frequencies() != before);
        QCOMPARE(g->listed_frequencies(), modes_of(p).frequencies());

        const std::vector<double> state = entries(p->current_state(), 4);
        for (const auto& [text, message] :
             {std::pair{QStringLiteral("abc"), real_error(QStringLiteral("abc"))},
              {QStringLiteral("200"), QStringLiteral("'200' は -180 から 180 までの範囲にありません")}}) {
            g->set_mode_amplitude(text);
            g->start_in_chosen_mode();
            QCOMPARE(errors->messages, QStringList{message});
            errors->messages.clear();
            QCOMPARE(entries(p->current_state(), 4), state);
        }

        commit(w->Edit_DPGravity, QStringLiteral("0"));
        g->refresh();
        QVERIFY(g->listed_frequencies().empty());
        QVERIFY2(g->modes_caption().contains(QStringLiteral("重力が 0")), qPrintable(g->modes_caption()));
        g->close();
    }

    // The divergence plotted is the twin's since its start, and the caption
    // gives its exponent; without a twin it says how to show one.
    void the_divergence_tab_plots_the_twin() {
        page::PageBase* p = &w->dp;
        views::GraphWindow* g = graphs_of(p);
        g->show_plot(views::GraphWindow::Plot::Divergence);
        g->refresh();
        QVERIFY(g->divergence_caption().startsWith(QStringLiteral("No twin")));
        PageViews& v = w->views_of(p);
        v.twin_view->setChecked(true);
        start_by_hand(*p);
        for (int i = 0; i < 300; ++i) p->run_tick();
        g->refresh();
        const views::Divergence& d = v.twin_divergence;
        const std::vector<QPointF> distance = g->divergence_points(false);
        const std::vector<QPointF> lambda = g->divergence_points(true);
        QCOMPARE(distance.size(), d.size());
        QCOMPARE(lambda.size(), d.size());
        for (std::size_t i : {std::size_t{1}, d.size() / 2, d.size() - 1}) {
            QCOMPARE(distance[i].x(), d.point(i).t);
            QCOMPARE(distance[i].y(), d.point(i).log10_distance);
            QCOMPARE(lambda[i].y(), d.point(i).lambda);
        }
        QVERIFY2(g->divergence_caption().contains(QString::number(d.lambda(), 'g', 6)),
                 qPrintable(g->divergence_caption()));
        QTest::mouseClick(p->controls().reset_button, Qt::LeftButton);  // the twin starts again
        for (int i = 0; i < 10; ++i) p->run_tick();
        g->refresh();
        QCOMPARE(g->divergence_points(false).size(), d.size());
        QVERIFY(d.size() <= 11);
        QVERIFY(errors->messages.isEmpty());
        g->close();
    }
};

QTEST_MAIN(TestGraphTabs)
#include "test_graph_tabs.moc"
