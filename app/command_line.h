// SPDX-License-Identifier: GPL-3.0-or-later
// The program's command line: --help, --version, --page and one setup file.
//
// parse_command_line() needs no application object: main() calls it first,
// so that --help, --version and a bad option print and end the program
// before QApplication connects to a display (they work on a terminal with no
// window system) and before any window appears. With a QCoreApplication or
// a QApplication alive it behaves the same: the texts name the program after
// the first argument of the list it is given, not after the application.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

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
// option, a missing or bad --page value and more than one setup file.
CommandLine parse_command_line(const QStringList& arguments);

// Writes exit.text to its stream; returns exit.status.
int print_exit(const Exit& exit);

}  // namespace app
