// The views of one simulation page and the entries of the page picture's
// context menu: "Show energy" (the readout) and "Show trail", each the
// page's own and off at start, and the "Integrator" submenu with the three
// integrators and "Tolerance...". A view that is off costs the page nothing.
#pragma once

#include "shell/page.h"
#include "views/energy_readout.h"
#include "views/trail.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QObject>

#include <functional>
#include <optional>

class PageViews : public QObject {
    Q_OBJECT

public:
    // Not a child of the page: whoever owns the views destroys them before
    // the page.
    explicit PageViews(page::PageBase& page);
    ~PageViews() override;

    page::PageBase& page;
    EnergyReadout readout;
    Trail trail;
    QAction* const energy_view;
    QAction* const trail_view;

    // The integrators, in the order of IntegratorKind, checkable and
    // exclusive, and the tolerance's entry.
    QMenu* const integrator_menu;
    QActionGroup* const integrators;
    QAction* const tolerance_entry;

    // Asks for a tolerance, showing the current one; nothing when the user
    // cancels. A modal dialog by default; tests put an answer in its place.
    std::function<std::optional<QString>(QWidget* parent, const QString& current)> ask_tolerance;

private:
    void Action_ToleranceTriggered();
};
