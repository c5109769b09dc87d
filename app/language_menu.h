// SPDX-License-Identifier: GPL-3.0-or-later
// The "Language" submenu at the end of every page picture's menu: "Japanese"
// and "English", checkable and exclusive, one choice for the whole window.
// A choice sets the language of every message from then on (ours and the
// system's words Qt has in it, files::choose_language) and is kept in the
// settings given to use_settings, which the next start reads
// (app::starting_language). The interface's own texts stay English.
#pragma once

#include "messages/messages.h"
#include "shell/page.h"

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QSettings>

#include <memory>
#include <vector>

class LanguageMenu : public QObject {
    Q_OBJECT

public:
    // The entries show the current language (msg::language()).
    // A submenu at the end of each page's menu; `window` owns this object.
    LanguageMenu(QObject& window, const std::vector<page::PageBase*>& pages);

    // Where a choice is kept from now on; without settings (a window made
    // by a test) choices are kept nowhere.
    void use_settings(std::unique_ptr<QSettings> settings);

    // A page's submenu and its entry for a language.
    QMenu* menu(const page::PageBase* page) const;
    QAction* entry(const page::PageBase* page, msg::Language language) const;

    // Checks every page's entry of the current language.
    void show_language();

    void Action_LanguageTriggered(msg::Language language);

private:
    struct PageEntries {
        const page::PageBase* page;
        QMenu* menu;
        QAction* entries[std::size(msg::kLanguages)];
    };
    std::vector<PageEntries> pages_;
    std::unique_ptr<QSettings> settings_;
};
