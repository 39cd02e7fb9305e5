#pragma once
// The window-system side of the platform services: message boxes as QMessageBox, orderly close
// on SIGTERM and SIGINT, Windows-1252 texts as QString, and help pages.
#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace platform {

// Windows-1252 bytes to QString and back.
QString fromAnsi(const std::string& ansi);
std::string toAnsi(const QString& text);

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

// Opens a help page (an HTML file) at an anchor in the desktop's browser. False when it cannot.
bool openHelpPage(const std::string& file, const std::string& anchor = {});

}  // namespace platform
