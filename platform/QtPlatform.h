#pragma once
// The window-system side of the platform services: message boxes as QMessageBox, orderly close
// on SIGTERM and SIGINT, Windows-1252 texts as QString, and help pages.
#include <QApplication>
#include <QRect>
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace platform {

// Windows-1252 bytes to QString and back.
QString fromAnsi(const std::string& ansi);
std::string toAnsi(const QString& text);

// The window programs' application object. An exception that a handler lets escape into the
// event loop does not terminate the program: it is shown through the message service (error
// box, captioned with the application's display name), then every window is closed as if the
// user closed it and the loop ends with kUnexpectedErrorStatus, so the program takes itself
// down in order and saves its settings.
class GuardedApplication : public QApplication {
  public:
    static constexpr int kUnexpectedErrorStatus = 4;

    GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;

  private:
    void unexpected(const std::string& what);
    bool m_ending = false;
};

// Shows message boxes as modal QMessageBox dialogs, parented to the active window.
void installQtMessagePresenter();

// Catches SIGTERM and SIGINT from now on; they wait until installCloseSignals hands them to the
// event loop. Call it first thing, so that no close request is lost during start-up.
void catchCloseSignals();
// Runs onClose on the event loop when SIGTERM or SIGINT arrives (also one that arrived before),
// as if the user had closed the main window. Call once, after the QApplication exists.
void installCloseSignals(std::function<void()> onClose);

// Closes a window program in order on SIGTERM or SIGINT, as if the user had closed its main
// window: open boxes first, then the main window. A request that comes while the window is still
// being built closes it as soon as it is handed over. Create it once the QApplication exists.
class CloseOnSignal {
  public:
    CloseOnSignal();
    void setMainWindow(QWidget* window);

  private:
    void closeNow();
    QWidget* m_window = nullptr;
    bool m_requested = false;
};

// A window's stored placement pulled back onto the work area (the screen without the task bar):
// at least `reachable` pixels of it stay on the work area to the right and below, and its top
// edge (the title bar) never lies above the work area. The size is kept.
QRect placeOnWorkArea(const QRect& stored, const QRect& workArea, int reachable = 16);

// Opens a help page (an HTML file) at an anchor in the desktop's browser. False when it cannot.
bool openHelpPage(const std::string& file, const std::string& anchor = {});

}  // namespace platform
