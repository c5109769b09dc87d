// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: --help, --version, --page, --language and one
// setup file. Its messages come in the current language (msg::language()),
// which main() sets from --language, else from the settings, before the
// parse.
//
// parse_command_line() needs no application object: main() calls it first,
// so that --help, --version and a bad option print and end the program
// before QApplication connects to a display (they work on a terminal with no
// window system) and before any window appears. With a QCoreApplication or
// a QApplication alive it behaves the same: the texts name the program after
// the first argument of the list it is given, not after the application.
#pragma once

#include "messages/messages.h"

#include <QString>
#include <QStringList>

#include <optional>

class QSettings;

namespace app {

// The program's version, the project's version in CMake.
QString version();

// What the program starts with.
struct Options {
    // The simulation page to show in front: an index into sim::systems()
    // (the order of the simulation tabs, after About), or nothing when
    // --page was not given.
    std::optional<int> page;
    // The setup file named on the command line, as given; empty when none.
    QString setup_file;
    // The language --language named, or nothing when it was not given.
    std::optional<msg::Language> language;
};

// The program ends at once, with this status, after writing text to standard
// output (help, version) or to standard error (a bad command line).
struct Exit {
    int status = 0;
    QString text;
    bool to_stderr = false;
};

struct CommandLine {
    std::optional<Options> options;  // set: the program goes on
    Exit exit;                       // the program ends (options not set)
};

// Parses the arguments, the program's name first (QCoreApplication's
// arguments() or argv). Status 0 for --help and --version, 1 for an unknown
// option, a missing or bad --page value, a --language value that names no
// language (told in every language) and more than one setup file.
CommandLine parse_command_line(const QStringList& arguments);

// The language the program starts in: the one --language names among the
// arguments, else the one kept in the settings (save_language), else
// Japanese. A --language value that names no language counts as none (the
// parse refuses it).
msg::Language starting_language(const QStringList& arguments, const QSettings& settings);

// Writes exit.text to its stream; returns exit.status.
int print_exit(const Exit& exit);

}  // namespace app
