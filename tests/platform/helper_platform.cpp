// The other process for the platform tests. One mode per run:
//   lock NAME   takes the instance lock NAME, prints "acquired" or "busy", then waits to be killed
//   fatal TEXT  changes a setting, then dies of a fatal error with TEXT
//   close       shows a main window, prints "ready", and closes it on SIGTERM or SIGINT
//   close SIG   the same, but signal SIG arrives during start-up, before the window exists
//   throw       shows a main window whose first timer event throws an exception
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/InstanceLock.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"
#include "platform/SettingsStore.h"

namespace {

void say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

int runLock(const std::string& name) {
    platform::InstanceLock lock(name);
    say(lock.acquired() ? "acquired" : "busy");
    if (!lock.acquired()) return 1;
    for (;;) pause();
}

// Leaves a trace when run; a fatal exit must run none of these.
struct Trace {
    ~Trace() { say("destructor ran"); }
};

int runFatal(const std::string& text) {
    std::atexit([] { say("atexit ran"); });
    Trace trace;
    platform::SettingsStore settings("Vexa", "PG-Q58LM-fatal");
    settings.writeInt("Options", "Pending", 1);
    platform::fatalError(text);
}

class MainWindow : public QWidget {
  protected:
    void closeEvent(QCloseEvent* event) override {
        say("main window closed");
        event->accept();
    }
};

int runClose(int argc, char** argv, int earlySignal) {
    platform::catchCloseSignals();
    if (earlySignal) raise(earlySignal);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    MainWindow window;
    window.show();
    platform::installCloseSignals([&window] { window.close(); });
    say("ready");
    const int status = app.exec();
    say("event loop ended");
    return status;
}

int runThrow(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    Trace trace;  // stands for the settings store, which saves when it is destroyed
    platform::GuardedApplication app(argc, argv);
    QApplication::setApplicationDisplayName("Helper Title");
    MainWindow window;
    window.show();
    QTimer::singleShot(0, &window, [] { throw std::runtime_error("bad value in /tmp/\xd0\xaf"); });
    const int status = app.exec();
    std::printf("event loop ended with %d\n", status);
    std::fflush(stdout);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "lock") == 0) return runLock(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "fatal") == 0) return runFatal(argv[2]);
    if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "close") == 0) {
        return runClose(argc, argv, argc == 3 ? std::atoi(argv[2]) : 0);
    }
    if (argc == 2 && std::strcmp(argv[1], "throw") == 0) return runThrow(argc, argv);
    std::fprintf(stderr, "usage: %s lock NAME | fatal TEXT | close [SIG] | throw\n", argv[0]);
    return 2;
}
