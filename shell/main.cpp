// Ondivar: an interactive simulator of pendulum systems.
#include "shell/Unit_Ondivar.h"
#include "shell/guard.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondivar"));
    // What escapes the window's construction or the message loop is shown in
    // the error box; the program then ends normally.
    guarded([] {
        TForm_Ondivar window;
        window.show();
        QApplication::exec();
    });
    return 0;
}
