// SPDX-License-Identifier: GPL-3.0-or-later
// Ondivar: an interactive simulator of pendulum systems.
#include "app/Unit_Ondivar.h"
#include "app/command_line.h"
#include "app/window_state.h"
#include "files/languages.h"
#include "messages/messages.h"
#include "shell/guard.h"
#include "views/spill_file.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QStringList>

int main(int argc, char* argv[]) {
    // --help, --version and a bad command line end the program here, before
    // anything connects to a display; what they say comes in the language
    // --language names, else the one last chosen in the window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    msg::set_language(app::starting_language(arguments, *app::user_settings()));
    app::CommandLine command_line = app::parse_command_line(arguments);
    if (!command_line.options) {
        // Qt's words in a bad command line's message come in Japanese only
        // through an application object's translations.
        if (command_line.exit.to_stderr && msg::language() == msg::Language::Japanese) {
            const QCoreApplication words(argc, argv);
            if (files::use_qt_translations(msg::Language::Japanese))
                command_line = app::parse_command_line(arguments);
        }
        return app::print_exit(command_line.exit);
    }

    QApplication application(argc, argv);
    files::choose_language(msg::language());
    QApplication::setApplicationName(QStringLiteral("Ondivar"));
    QApplication::setApplicationVersion(app::version());
    // The installed desktop entry, icon and metainfo carry this id; the
    // desktop matches the running window to its entry through it.
    QGuiApplication::setDesktopFileName(QLatin1String(app::application_id));
    QApplication::setWindowIcon(app::application_icon());
    // A history's spill file left behind by a crash (one that never lost
    // its name) goes now.
    views::remove_stale_spill_files();
    // What escapes the window's construction or the message loop is shown in
    // the error box; the program then ends normally.
    guarded([&command_line] {
        TForm_Ondivar window;
        // The platform's Quit keys (Ctrl+Q on Linux desktops) close the
        // window, which ends the message loop.
        const QShortcut quit(QKeySequence::Quit, &window, &window, &QWidget::close);
        app::remember_window_state(&window, window.PageControl_Ondivar);
        app::add_page_cycling(&window, window.PageControl_Ondivar);
        window.page_files->use_settings(app::user_settings());
        // A choice in the menu is kept; --language is for this run only.
        window.languages->use_settings(app::user_settings());
        if (const std::optional<int> page = command_line.options->page)
            window.PageControl_Ondivar->setCurrentWidget(
                window.page_of(sim::systems()[static_cast<std::size_t>(*page)])->tab());
        window.show();
        // A setup that cannot be opened is told in the error box; the window
        // stays as it started.
        if (!command_line.options->setup_file.isEmpty())
            guarded([&] { window.page_files->open_setup(command_line.options->setup_file); });
        QApplication::exec();
    });
    return 0;
}
