// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window keeps between runs and the keys and icon it has as a
// desktop program: its geometry and the page in front, stored in QSettings;
// Ctrl+Tab / Ctrl+Shift+Tab and Ctrl+PgDown / Ctrl+PgUp to go through the
// pages; its icon; the language of its messages, stored in QSettings too.
//
// Each function takes the window and its page control, so that it works on
// any QMainWindow with a QTabWidget. The main program calls them; the
// window's constructor does not, so that a window made by a test never reads
// the user's settings.
#pragma once

#include "messages/messages.h"

#include <QIcon>
#include <QString>

#include <memory>
#include <optional>

class QMainWindow;
class QSettings;
class QTabWidget;

namespace app {

// The id the desktop entry, the icon and the metainfo carry
// (QGuiApplication::setDesktopFileName, QIcon::fromTheme).
inline constexpr char application_id[] = "io.github.ondivar.Ondivar";

// The user's settings of the program: <config>/ondivar/ondivar.conf in the
// native format (QSettings::setPath moves it, as the tests do).
std::unique_ptr<QSettings> user_settings();

// Puts back the geometry and the page in front that save_window_state
// stored. Without stored settings (the first start) or with unreadable ones
// the window keeps the geometry its form gave it and the page control its
// current page. Call it before the window is shown.
void restore_window_state(QMainWindow* window, QTabWidget* pages, QSettings& settings);

// Stores the window's geometry (normal size and place, and whether it is
// maximised or full screen) and the page in front, by the page's object name.
void save_window_state(const QMainWindow* window, const QTabWidget* pages, QSettings& settings);

// Restores the state from user_settings() now and saves it there each time
// the window is closed.
void remember_window_state(QMainWindow* window, QTabWidget* pages);

// The language of the messages the user last chose in the window's menu,
// or nothing when none was ever chosen or what is stored names none.
std::optional<msg::Language> saved_language(const QSettings& settings);
// Keeps the language for the next start.
void save_language(QSettings& settings, msg::Language language);

// Shows the next enabled page (step +1) or the previous one (-1), wrapping
// around at either end; a page that is disabled or hidden is passed over.
void cycle_page(QTabWidget* pages, int step);

// Ctrl+Tab and Ctrl+PgDown show the next page, Ctrl+Shift+Tab and Ctrl+PgUp
// the previous one, from wherever the focus is in the window (also inside a
// page's own tab widgets, which would otherwise take the keys for theirs).
// Other windows (the graph windows, dialogs, popups) keep their keys.
void add_page_cycling(QMainWindow* window, QTabWidget* pages);

// The installed copy of one of the program's data files (About.html):
// <datadir>/ondivar/<name> as seen from the program's own <bindir>
// (/usr/bin/ondivar: /usr/share/ondivar/<name>), or an empty string when that
// file does not exist. Needs the application object.
QString installed_data_file(const QString& name);

// The icon theme's "io.github.ondivar.Ondivar", or the icon built into the
// program when the theme has none.
QIcon application_icon();

}  // namespace app
