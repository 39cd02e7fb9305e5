#include "clone/shell/AppMain.h"

#include <QApplication>
#include <QMainWindow>

int runCloningProgram(int argc, char** argv) {
    QApplication app(argc, argv);
    QMainWindow w;
    w.show();
    return app.exec();
}
