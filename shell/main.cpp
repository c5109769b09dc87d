// Ondivar: an interactive simulator of pendulum systems.
#include "shell/Unit_Ondivar.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ondivar"));
    TForm_Ondivar window;
    window.show();
    QApplication::exec();
    return 0;
}
