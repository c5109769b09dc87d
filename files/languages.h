// SPDX-License-Identifier: GPL-3.0-or-later
// The language of the messages on Qt's side, for both programs: the
// --language option, read before anything else so that every message after
// it comes in its language, and Qt's own texts (QCommandLineParser's
// errors, QFileDevice::errorString) in the chosen language where Qt has
// them.
#pragma once

#include "messages/messages.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace files {

// The option's name and the text --help shows for it.
inline constexpr char kLanguageOption[] = "language";
QString language_option_help();

// The value of the last --language VALUE or --language=VALUE before a
// lone "--" (arguments[0] is the program), as given; nothing when there is
// none, or when --language ends the arguments without its value (the
// parser then says so).
std::optional<QString> language_argument(const QStringList& arguments);

// Qt's translations for the language, for the system's words our messages
// quote (the file errors, the command line parser's errors) and nothing
// else: Japanese installs those of Qt's own qtbase_ja.qm (from Qt's
// translations folder) into the application object; English, Qt's own
// language, removes them. Returns false when Japanese was asked for and the
// file is not there (Qt's texts stay English), or there is no application
// object.
bool use_qt_translations(msg::Language language);

// One of Qt's sentences (a parser's error) without its full stop, to stand
// inside the parentheses of a message of ours.
QString without_full_stop(QString sentence);

// msg::set_language and Qt's translations together.
void choose_language(msg::Language language);

}  // namespace files
