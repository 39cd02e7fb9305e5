/*
 * Connects the platform services to Qt: text conversion to and from QString, a QMessageBox
 * presenter for showMessage, an application class that turns escaped exceptions into an error box
 * and an exit, and handling for SIGTERM and SIGINT. Signals travel through a socket pair: the
 * handler only writes a byte, and a QSocketNotifier on the other end runs the close callback
 * inside the event loop. CloseOnSignal uses that callback to close modal dialogs and then the main
 * window, and it remembers a request that arrives before the window is set. placeOnWorkArea pulls
 * a stored window rectangle back onto the screen.
 */
#include "platform/QtPlatform.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <exception>

#include "platform/Charset.h"
#include "platform/Messages.h"

namespace platform {

QString fromAnsi(const std::string& ansi) {
    return QString::fromStdString(ansiToUtf8(ansi));
}

std::string toAnsi(const QString& text) {
    return utf8ToAnsi(text.toStdString());
}

namespace {

QMessageBox::StandardButton toButton(MsgAnswer a) {
    switch (a) {
        case MsgAnswer::Ok:
            return QMessageBox::Ok;
        case MsgAnswer::Cancel:
            return QMessageBox::Cancel;
        case MsgAnswer::Yes:
            return QMessageBox::Yes;
        case MsgAnswer::No:
            return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

MsgAnswer presentBox(const MessageRequest& r) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(fromAnsi(r.caption));
    box.setText(fromAnsi(r.text));
    switch (r.icon) {
        case MsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case MsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    QMessageBox::StandardButtons buttons;
    switch (r.buttons) {
        case MsgButtons::Ok:
            buttons = QMessageBox::Ok;
            break;
        case MsgButtons::OkCancel:
            buttons = QMessageBox::Ok | QMessageBox::Cancel;
            break;
        case MsgButtons::YesNo:
            buttons = QMessageBox::Yes | QMessageBox::No;
            break;
        case MsgButtons::YesNoCancel:
            buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
            break;
    }
    box.setStandardButtons(buttons);
    box.setDefaultButton(toButton(r.defaultAnswer));
    // exec returns the button pressed; any other value means the box was closed without a button.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return MsgAnswer::Ok;
        case QMessageBox::Yes:
            return MsgAnswer::Yes;
        case QMessageBox::No:
            return MsgAnswer::No;
        case QMessageBox::Cancel:
            return MsgAnswer::Cancel;
        default:
            break;
    }
    // Closed with Escape or the title bar: the cancelling answer the box offers.
    switch (r.buttons) {
        case MsgButtons::Ok:
            return MsgAnswer::Ok;
        case MsgButtons::YesNo:
            return MsgAnswer::No;
        default:
            return MsgAnswer::Cancel;
    }
}

int g_signalPipe[2] = {-1, -1};

void onSignal(int) {
    const char c = 1;
    // The handler makes only this async-signal-safe call; the byte wakes the notifier, and the
    // result is ignored because a handler has no way to report it.
    const ssize_t n = ::write(g_signalPipe[1], &c, 1);
    (void)n;
}

}  // namespace

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    // Exceptions that escape an event handler are caught here, before they reach Qt's event loop;
    // the event then counts as not handled.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        unexpected(e.what());
    } catch (...) {
        unexpected("An unknown error occurred.");
    }
    return false;
}

void GuardedApplication::unexpected(const std::string& what) {
    if (m_ending) {
        // A further one while the program is ending: the user has been told already.
        std::fprintf(stderr, "%s: %s\n", programName().c_str(), what.c_str());
        return;
    }
    m_ending = true;
    std::string caption = toAnsi(applicationDisplayName());
    if (caption.empty()) caption = programName();
    showMessage(caption, utf8ToAnsi(what) + "\n\nThe program will now close.", MsgIcon::Error,
                MsgButtons::Ok);
    // Closing is queued on the event loop so that the box has returned and the current handler has
    // unwound before the windows close and the loop exits with kUnexpectedErrorStatus.
    QTimer::singleShot(0, this, [] {
        closeAllWindows();
        exit(kUnexpectedErrorStatus);
    });
}

void installQtMessagePresenter() {
    setMessagePresenter(presentBox);
}

void catchCloseSignals() {
    // A second call does nothing once the pair exists; if socketpair fails, the signals keep their
    // default action.
    if (g_signalPipe[0] >= 0) return;
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
    sa.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
}

void installCloseSignals(std::function<void()> onClose) {
    catchCloseSignals();
    if (g_signalPipe[0] < 0) return;
    // The notifier is parented to qApp, which deletes it.
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [onClose = std::move(onClose)] {
        char buf[16];
        // Draining the pending bytes, up to 16 per call, keeps the notifier from firing again for
        // signals already handled.
        const ssize_t n = ::read(g_signalPipe[0], buf, sizeof buf);
        (void)n;
        onClose();
    });
}

CloseOnSignal::CloseOnSignal() {
    installCloseSignals([this] {
        m_requested = true;
        closeNow();
    });
}

void CloseOnSignal::closeNow() {
    // Closing one modal widget can reveal another, so this repeats. It stops when none is open or
    // one refuses to close, and 16 rounds bound the loop.
    for (int guard = 0; guard < 16; ++guard) {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->close()) break;
    }
    if (m_window) m_window->close();
}

void CloseOnSignal::setMainWindow(QWidget* window) {
    m_window = window;
    // A signal that came before the window existed closes the window as soon as the event loop
    // runs.
    if (m_requested && window) QTimer::singleShot(0, window, &QWidget::close);
}

bool openHelpPage(const std::string& file, const std::string& anchor) {
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(file));
    if (!anchor.empty()) url.setFragment(QString::fromStdString(anchor));
    return QDesktopServices::openUrl(url);
}

QRect placeOnWorkArea(const QRect& stored, const QRect& wa, int reachable) {
    int left = stored.x(), top = stored.y();
    const int width = stored.width();
    const int right = wa.x() + wa.width();
    const int bottom = wa.y() + wa.height();
    // Example with work area (0,0,1920,1080) and reachable 50: a window stored at x 1900 moves to
    // 1870, and one at x -900 that is 800 wide moves to -750, so 50 pixels stay on the area. The
    // top stays within the area, and the size is unchanged.
    if (left > right - reachable) left = right - reachable;
    if (top > bottom - reachable) top = bottom - reachable;
    if (left + width < wa.x() + reachable) left = wa.x() - width + reachable;
    if (top < wa.y()) top = wa.y();
    return QRect(left, top, width, stored.height());
}

}  // namespace platform
