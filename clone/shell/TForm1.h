#pragma once
// The main form: an empty frame with its status bar, placed where the user left it, which the
// model's main object fills with the user interface.
#include <QIcon>
#include <QMainWindow>
#include <QRect>
#include <vector>

class indEnviron;
class indMain;
class QLabel;

class TForm1 : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr int kMinWidth = 400;
    static constexpr int kMinHeight = 200;
    static constexpr int kReachable = 16;  // pixels of the window that stay on the work area

    TForm1(indEnviron& env, indMain& main, const QStringList& arguments);
    ~TForm1() override;

    const std::vector<QIcon>& TreeImages() const { return m_treeImages; }
    const std::vector<QIcon>& ToolBarImages() const { return m_barImages; }

    // Appends the owner-drawn maker-mode panel to the status bar.
    void AppendMakerPanel(const std::string& text);
    QWidget* MakerPanel() const { return m_makerPanel; }
    // Redraws what depends on the program's modes.
    void RefreshUI();

    // The stored placement pulled back onto the work area so that at least 16 pixels stay
    // reachable and the title bar is never above the work area.
    static QRect PlaceOnWorkArea(const QRect& stored, const QRect& workArea);

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Notes where the window frame stands while the window is in its normal state.
    void NoteFrameOffset();

    indEnviron& m_env;
    indMain& m_main;
    std::vector<QIcon> m_treeImages;
    std::vector<QIcon> m_barImages;
    QWidget* m_makerPanel = nullptr;
    // The client area's offset from the frame's corner in the normal state: a maximised or
    // minimised window's normal geometry is its client area, and the stored placement is the
    // frame's corner.
    QPoint m_frameOffset;
};
