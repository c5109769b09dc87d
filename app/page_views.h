// SPDX-License-Identifier: GPL-3.0-or-later
// The views of one simulation page and the entries of the page picture's
// context menu: "Show energy" (the readout) and "Show trail", each the
// page's own and off at start; "Show graphs", the page's graph window; and
// the "Integrator" submenu with the three integrators and "Tolerance...";
// "Show twin" and "Twin δ and τ..." (the page's twin, off at start, and its
// start distance and renormalisation time), the twin's divergence watched
// while it is shown. A picture view that is off is not drawn. The history of
// the run since the last Reset, and the readout's energy at the last
// restart, are kept whether their views were ever shown or not; the trail is
// followed only while it is shown.
#pragma once

#include "app/initial_state.h"
#include "shell/page.h"
#include "views/divergence.h"
#include "views/energy_readout.h"
#include "views/graph_source.h"
#include "views/graph_window.h"
#include "views/history.h"
#include "views/trail.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QObject>

#include <functional>
#include <optional>

class PageViews : public QObject, public views::GraphSource {
    Q_OBJECT

public:
    // Not a child of the page: whoever owns the views destroys them before
    // the page.
    explicit PageViews(page::PageBase& page);
    ~PageViews() override;

    page::PageBase& page;
    EnergyReadout readout;
    Trail trail;
    views::History samples;
    QAction* const energy_view;
    QAction* const trail_view;
    QAction* const twin_view;
    QAction* const twin_entry;
    // The twin's distance and exponent since its last start, for the graph
    // window's divergence plot; empty while the twin is hidden.
    views::Divergence twin_divergence;
    QAction* const graphs_view;
    QAction* const initial_state_entry;

    // The integrator's entry checked as the page's integrator is.
    void show_integrator();

    // The graph window, made when it is first asked for.
    views::GraphWindow* graph_window() const { return graphs_; }

    // The page as the graph window sees it.
    QString page_title() const override { return page.title(); }
    int pendulums() const override { return page.pendulum_count(); }
    bool has_selector() const override { return page.controls().selector != nullptr; }
    double x_frequency() const override { return page.x_frequency(); }
    double y_frequency() const override { return page.y_frequency(); }
    double torque_frequency(int pendulum) const override { return page.torque_frequency(pendulum); }
    views::History& history() override { return samples; }
    const views::Divergence* divergence() const override { return page.twin() ? &twin_divergence : nullptr; }
    NormalModes modes() const override { return page.modes(); }
    std::uint64_t parameter_changes() const override { return page.parameter_changes(); }
    double step() const override { return page.step(); }
    bool fixed_step() const override { return page.integrator().kind == IntegratorKind::RungeKutta4; }
    void start_in_mode(int k, double amplitude) override { page.start_in_mode(k, amplitude); }
    void report_error(const QString& message) const override;

    // The integrators, in the order of IntegratorKind, checkable and
    // exclusive, and the tolerance's entry.
    QMenu* const integrator_menu;
    QActionGroup* const integrators;
    QAction* const tolerance_entry;

    // Asks for a tolerance, showing the current one; nothing when the user
    // cancels. A modal dialog by default; tests put an answer in its place.
    std::function<std::optional<QString>(QWidget* parent, const QString& current)> ask_tolerance;
    // Asks for the initial pose, showing the current one; nothing when the
    // user cancels. The dialog of app/initial_state.h by default.
    std::function<std::optional<Pose>(QWidget* parent, const QString& page_title, const Pose& current)>
        ask_initial_state;

    // Asks for the twin's delta and tau, showing the current ones; nothing
    // when the user cancels. A modal dialog by default.
    struct TwinTexts {
        QString delta;
        QString renormalisation;
    };
    std::function<std::optional<TwinTexts>(QWidget* parent, const TwinTexts& current)> ask_twin;

private:
    void Action_ToleranceTriggered();
    void Action_InitialStateTriggered();
    void Action_ShowTwinToggled(bool on);
    void Action_TwinTriggered();
    void Action_ShowGraphsTriggered();

    views::GraphWindow* graphs_ = nullptr;
};
