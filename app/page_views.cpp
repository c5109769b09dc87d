#include "app/page_views.h"

#include <QMenu>

PageViews::PageViews(page::PageBase& p)
    : page(p),
      energy_view(p.view_menu->addAction(QStringLiteral("Show energy"))),
      trail_view(p.view_menu->addAction(QStringLiteral("Show trail"))) {
    energy_view->setCheckable(true);
    trail_view->setCheckable(true);
    connect(energy_view, &QAction::toggled, this, [this](bool on) {
        if (on) {
            page.add_sink(&readout);
            page.add_picture_view(&readout);
        } else {
            page.remove_sink(&readout);
            page.remove_picture_view(&readout);
        }
    });
    connect(trail_view, &QAction::toggled, this, [this](bool on) {
        if (on) {
            page.add_sink(&trail);
            page.add_picture_view(&trail);
        } else {
            page.remove_sink(&trail);
            page.remove_picture_view(&trail);
        }
    });
}

// The window destroys the views before their pages.
PageViews::~PageViews() {
    for (page::SampleSink* sink : {static_cast<page::SampleSink*>(&readout), static_cast<page::SampleSink*>(&trail)})
        page.remove_sink(sink);
    for (page::PictureView* view : {static_cast<page::PictureView*>(&readout), static_cast<page::PictureView*>(&trail)})
        page.remove_picture_view(view, false);
}
