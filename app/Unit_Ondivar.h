// SPDX-License-Identifier: GPL-3.0-or-later
// The main window: the form, the About page, the six simulation pages and
// their views.
// Every control of the form is a member under its own name; each simulation
// page is an object of its own that owns its record, bitmap, zoom and timer
// and binds and handles its own controls.
#pragma once

#include "pages/dp_page.h"
#include "pages/drp_page.h"
#include "pages/cmp_page.h"
#include "pages/cmrp_page.h"
#include "pages/smrp_page.h"
#include "pages/sqrp_page.h"
#include "app/language_menu.h"
#include "app/page_files.h"
#include "app/page_views.h"
#include "ui_Unit_Ondivar.h"

#include <QMainWindow>

#include <memory>
#include <vector>

// The form comes first, so that the pages find their controls built.
class FormHolder : public QMainWindow, public Ui::TForm_Ondivar {
public:
    explicit FormHolder(QWidget* owner);
};

class TForm_Ondivar : public FormHolder {
    Q_OBJECT

public:
    explicit TForm_Ondivar(QWidget* owner = nullptr);
    ~TForm_Ondivar() override;

    // The simulation pages, in the order of their tabs; each is built with
    // its record's defaults, fills its edits and draws itself once.
    DoublePendulumPage dp{*this, this};
    DoubleRigidPendulumPage drp{*this, this};
    ParallelQuadruplePendulumPage sqrp{*this, this};
    ParallelMultiplePendulumPage smrp{*this, this};
    MultiplePendulumPage cmp{*this, this};
    MultipleRigidPendulumPage cmrp{*this, this};

    // The pages in the order of their tabs.
    std::vector<page::PageBase*> pages() { return {&dp, &drp, &sqrp, &smrp, &cmp, &cmrp}; }
    // The page of a system of the registry.
    page::PageBase* page_of(const sim::System& system);
    // The views of a page and their menu entries.
    PageViews& views_of(const page::PageBase* p);

private:
    // After the pages, so that they go first.
    std::vector<std::unique_ptr<PageViews>> views_;

public:
    // Setups, runs and pictures to and from files, with their menu entries.
    PageFiles* const page_files;
    // The language of the messages, the last entry of every page's menu.
    LanguageMenu* const languages;

private:

    void show_about();
    static PageFiles* make_files(TForm_Ondivar& w);
};

// The main window, while it exists.
extern TForm_Ondivar* Form_Ondivar;
