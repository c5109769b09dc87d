// The views of one simulation page and their entries in the page picture's
// context menu: "Show energy" (the readout) and "Show trail", each the
// page's own and off at start. A view that is off costs the page nothing.
#pragma once

#include "shell/page.h"
#include "views/energy_readout.h"
#include "views/trail.h"

#include <QAction>
#include <QObject>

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
};
