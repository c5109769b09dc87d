// Ondivar: an interactive simulator of pendulum systems.
#include "app/Unit_Ondivar.h"
#include "shell/guard.h"

#include <QApplication>
#include <QKeySequence>
#include <QShortcut>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondivar"));
    // The installed desktop entry, icon and metainfo carry this id; the
    // desktop matches the running window to its entry through it.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ondivar.Ondivar"));
    // What escapes the window's construction or the message loop is shown in
    // the error box; the program then ends normally.
    guarded([] {
        TForm_Ondivar window;
        // The platform's Quit keys (Ctrl+Q on Linux desktops) close the
        // window, which ends the message loop.
        const QShortcut quit(QKeySequence::Quit, &window, &window, &QWidget::close);
        window.show();
        QApplication::exec();
    });
    return 0;
}
