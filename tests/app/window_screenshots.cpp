// SPDX-License-Identifier: GPL-3.0-or-later
// Takes the documentation's pictures of the window's newer parts: the
// double pendulum with its readout and trail, the double pendulum with a twin
// that parts from it, the graph window's Divergence and Modes tabs, and the
// initial state's dialog.
//
//   window_screenshots OUTPUT_FOLDER
//
// writes double-pendulum-views.png, double-pendulum-twin.png,
// graphs-divergence.png, graphs-modes.png and initial-state.png. Run it on a
// display (Xvfb :57 will do) with QT_QPA_PLATFORM=xcb.
#include "app/Unit_Ondivar.h"
#include "app/initial_state.h"
#include "shell/guard.h"
#include "views/graph_window.h"

#include <QApplication>
#include <QDir>
#include <QTest>

#include <cstdio>
#include <cstdlib>

namespace {

void save(QWidget* widget, const QDir& folder, const char* name) {
    QApplication::processEvents();
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (!widget->grab().save(path)) std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
}

// Waits until the widget is on the screen; a widget that never shows ends the
// program, since its picture would be empty.
void expose(QWidget* widget) {
    if (QTest::qWaitForWindowExposed(widget)) return;
    std::fprintf(stderr, "the window was not shown\n");
    std::exit(1);
}

void ticks(page::PageBase& p, int n) {
    for (int i = 0; i < n; ++i) p.run_tick();
}

void start(page::PageBase& p) {
    p.timer()->setInterval(1'000'000'000);  // the ticks are ours
    if (!p.timer()->isActive()) p.controls().start_button->click();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_screenshots OUTPUT_FOLDER\n");
        return 1;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    set_error_reporter([](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); });
    TForm_Ondivar w;
    w.show();
    expose(&w);

    // The readout and the trail on the double pendulum.
    page::PageBase& dp = w.dp;
    w.PageControl_Ondivar->setCurrentWidget(dp.tab());
    PageViews& views = w.views_of(&dp);
    views.energy_view->setChecked(true);
    views.trail_view->setChecked(true);
    dp.controls().start_button->click();  // on its own timer, so that the readout's real-time ratio is true
    QTest::qWait(4800);
    dp.controls().start_button->click();
    save(&w, folder, "double-pendulum-views.png");
    start(dp);

    // A twin moved by 1e-3 and never brought back: it parts within seconds.
    views.trail_view->setChecked(false);
    views.energy_view->setChecked(false);
    views.ask_twin = [](QWidget*, const PageViews::TwinTexts&) {
        return std::optional<PageViews::TwinTexts>({QStringLiteral("0.001"), QStringLiteral("1000000")});
    };
    views.twin_entry->trigger();
    views.twin_view->setChecked(true);
    dp.controls().reset_button->click();
    ticks(dp, 900);
    save(&w, folder, "double-pendulum-twin.png");

    // The divergence of the default twin (1e-8, brought back every second)
    // over 200 time units.
    views.ask_twin = [](QWidget*, const PageViews::TwinTexts&) {
        return std::optional<PageViews::TwinTexts>({QStringLiteral("1e-8"), QStringLiteral("1")});
    };
    views.twin_entry->trigger();
    dp.controls().reset_button->click();
    ticks(dp, 20000);
    views.graphs_view->trigger();
    views::GraphWindow* graphs = views.graph_window();
    graphs->resize(900, 600);
    graphs->show_plot(views::GraphWindow::Plot::Divergence);
    graphs->fit(views::GraphWindow::Plot::Divergence);
    expose(graphs);
    graphs->refresh();
    save(graphs, folder, "graphs-divergence.png");
    graphs->close();

    // The modes of a chain of 20 links, the third chosen.
    page::PageBase& cmp = w.cmp;
    w.PageControl_Ondivar->setCurrentWidget(cmp.tab());
    w.Edit_CMPNumber->setText(QStringLiteral("20"));
    emit w.Edit_CMPNumber->returnPressed();
    PageViews& chain = w.views_of(&cmp);
    chain.graphs_view->trigger();
    views::GraphWindow* modes = chain.graph_window();
    modes->resize(900, 600);
    modes->show_plot(views::GraphWindow::Plot::Modes);
    expose(modes);
    modes->refresh();
    modes->choose_mode(2);
    modes->fit(views::GraphWindow::Plot::Modes);
    save(modes, folder, "graphs-modes.png");
    modes->close();

    // The initial state's dialog of the double pendulum.
    Pose pose;
    dp.initial_pose(pose.angles, pose.rates);
    InitialStateDialog dialog(&w, dp.title(), pose);
    dialog.show();
    expose(&dialog);
    save(&dialog, folder, "initial-state.png");
    return 0;
}
