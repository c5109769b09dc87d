// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/language_menu.h"

#include "app/window_state.h"
#include "files/languages.h"
#include "shell/guard.h"

#include <QActionGroup>

namespace {

// Gives the menu of each page a language submenu and keeps them all in step with the one current
// language. Triggering an entry sets the language first, then moves the check marks, saves the
// choice if there are settings, and redraws pages with a stopped twin, whose text thus comes in
// the new language. Entries are stored by position in msg::kLanguages but looked up by the enum's
// number, so both orders must agree.
QString name_of(msg::Language language) {
    return language == msg::Language::English ? QStringLiteral("English") : QStringLiteral("Japanese");
}

}  // namespace

LanguageMenu::LanguageMenu(QObject& window, const std::vector<page::PageBase*>& pages) : QObject(&window) {
    for (page::PageBase* p : pages) {
        p->view_menu->addSeparator();
        PageEntries row{p, p->view_menu->addMenu(QStringLiteral("Language")), {}};
        row.menu->setFont(p->view_menu->font());
        auto* group = new QActionGroup(row.menu);
        group->setExclusive(true);
        for (std::size_t i = 0; i < std::size(msg::kLanguages); ++i) {
            const msg::Language language = msg::kLanguages[i];
            QAction* action = row.menu->addAction(name_of(language));
            action->setCheckable(true);
            group->addAction(action);
            // triggered comes from a user's choice and not from setChecked, so show_language can
            // move the marks without starting this again.
            connect(action, &QAction::triggered, this,
                    [this, language] { guarded([&] { Action_LanguageTriggered(language); }); });
            row.entries[i] = action;
        }
        pages_.push_back(row);
    }
    show_language();
}

void LanguageMenu::use_settings(std::unique_ptr<QSettings> settings) { settings_ = std::move(settings); }

QMenu* LanguageMenu::menu(const page::PageBase* page) const {
    // A page that was not given to the constructor yields null, here and in entry().
    for (const PageEntries& row : pages_)
        if (row.page == page) return row.menu;
    return nullptr;
}

QAction* LanguageMenu::entry(const page::PageBase* page, msg::Language language) const {
    for (const PageEntries& row : pages_)
        if (row.page == page) return row.entries[static_cast<std::size_t>(language)];
    return nullptr;
}

void LanguageMenu::show_language() {
    const auto current = static_cast<std::size_t>(msg::language());
    for (const PageEntries& row : pages_) row.entries[current]->setChecked(true);
}

// Every message from now on comes in the language; a stopped twin's box is
// drawn anew in it.
void LanguageMenu::Action_LanguageTriggered(msg::Language language) {
    files::choose_language(language);
    show_language();
    if (settings_) app::save_language(*settings_, language);
    for (const PageEntries& row : pages_)
        if (!row.page->twin_stop_text().isEmpty()) const_cast<page::PageBase*>(row.page)->run_redraw();
}
