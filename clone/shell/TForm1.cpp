/*
 * The main window starts as an empty frame, placed from the saved settings, and hands itself to
 * indMain to build the interface. While the window is in its normal state it notes the frame's
 * offset from the client area. closeEvent uses that offset to store a normal-state placement even
 * when the window is maximised or minimised. An application-wide event filter passes each
 * printable ASCII character typed in the window to indMain once. Closing asks indMain first and
 * stores the placement only when indMain agrees.
 */
#include "clone/shell/TForm1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QStatusBar>

#include "clone/shell/TForm1Images.h"
#include "clone/shell/indEnviron.h"
#include "clone/shell/indMain.h"
#include "clone/text/cmcGTex.h"
#include "platform/QtPlatform.h"

namespace {

// A status-bar panel that paints its text itself, as wide as the text plus "XX".
class TextPanel : public QWidget {
  public:
    // The width is fixed at the text plus two X widths, so the panel does not stretch with the
    // bar.
    TextPanel(const QString& text, QWidget* parent) : QWidget(parent), m_text(text) {
        const QFontMetrics fm(font());
        setFixedWidth(fm.horizontalAdvance(m_text) + fm.horizontalAdvance("XX"));
        setAccessibleName(m_text);
    }
    const QString& text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, m_text);
    }

  private:
    QString m_text;
};

}  // namespace

QRect TForm1::PlaceOnWorkArea(const QRect& stored, const QRect& wa) {
    return platform::placeOnWorkArea(stored, wa, kReachable);
}

TForm1::TForm1(indEnviron& env, indMain& main, const QStringList& arguments)
    : m_env(env), m_main(main) {
    const QString title = platform::fromAnsi(GTex().GetText("GI_Sys_AppTitle"));
    setWindowTitle(title);
    QApplication::setApplicationDisplayName(title);

    QScreen* screen = QGuiApplication::primaryScreen();
    // Without a primary screen, a 1024 × 768 area serves as both the full screen and the work
    // area.
    const QRect full = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect work = screen ? screen->availableGeometry() : full;
    // The settings resolve their placement against the full screen first; the result is then
    // pulled onto the work area.
    m_env.ResolvePlacement(full.width(), full.height());
    const QRect placed =
        PlaceOnWorkArea(QRect(m_env.WinLeft, m_env.WinTop, m_env.WinWidth, m_env.WinHeight), work);
    move(placed.topLeft());
    resize(placed.size());

    m_treeImages = TForm1Images::TreeList();
    m_barImages = TForm1Images::ToolBarList();
    setWindowIcon(TForm1Images::Make(TForm1Images::Picture::Tree_Rig));
    setMinimumSize(kMinWidth, kMinHeight);
    // statusBar() creates the bar on its first call, so the bar is part of the frame before
    // BuildUI runs.
    statusBar();

    // Installed on the application, so key presses sent to any child widget pass through
    // eventFilter.
    qApp->installEventFilter(this);
    m_main.BuildUI(*this, m_env, arguments);
}

TForm1::~TForm1() {
    // The UI is released first, while the window and the event filter still exist.
    m_main.ReleaseUI();
    qApp->removeEventFilter(this);
}

void TForm1::AppendMakerPanel(const std::string& text) {
    // A second call keeps the first panel.
    if (m_makerPanel) return;
    // The status bar becomes the panel's parent and deletes it with itself.
    m_makerPanel = new TextPanel(platform::fromAnsi(text), statusBar());
    statusBar()->addPermanentWidget(m_makerPanel);
}

void TForm1::RefreshUI() {
    update();
}

void TForm1::NoteFrameOffset() {
    // In a maximised, minimised or full-screen state the frame offset is not that of the normal
    // state, so the last value from the normal state is kept.
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
    if (isVisible()) m_frameOffset = geometry().topLeft() - frameGeometry().topLeft();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    NoteFrameOffset();
}

void TForm1::moveEvent(QMoveEvent* event) {
    NoteFrameOffset();
    QMainWindow::moveEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
    NoteFrameOffset();
    QMainWindow::resizeEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // When indMain refuses, the close is ignored and no placement is stored.
    if (!m_main.QueryClose(m_env)) {
        event->ignore();
        return;
    }
    // The placement stored is always that of the normal state: frame corner and client size.
    QRect place(frameGeometry().topLeft(), size());
    if (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) {
        const QRect normal = normalGeometry();
        // normalGeometry is the client area, so the noted frame offset turns it back into a frame
        // corner; without a valid normal geometry the stored values are written back unchanged.
        place = normal.isValid()
                    ? QRect(normal.topLeft() - m_frameOffset, normal.size())
                    : QRect(m_env.WinLeft, m_env.WinTop, m_env.WinWidth, m_env.WinHeight);
    }
    m_env.WinLeft = place.x();
    m_env.WinTop = place.y();
    m_env.WinWidth = place.width();
    m_env.WinHeight = place.height();
    event->accept();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        // A key event that a child ignores travels on to its parents; count it once, at the
        // widget that received it first.
        QWidget* first = QApplication::focusWidget();
        auto* widget = qobject_cast<QWidget*>(watched);
        // Only widgets of this window count, and only the one with focus, or the window itself
        // when nothing has focus.
        if (widget && widget->window() == this && (widget == first || (!first && widget == this))) {
            for (QChar c : static_cast<QKeyEvent*>(event)->text()) {
                // Only printable ASCII passes: a typed 'é' or a tab is dropped.
                if (c.isPrint() && c.unicode() < 0x80)
                    m_main.CharTyped(static_cast<char>(c.unicode()));
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}
