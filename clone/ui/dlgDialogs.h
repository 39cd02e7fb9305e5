#pragma once
// The editor's small windows: the COM port number dialog (with the serial devices present), the
// clone password dialog, the About box and the "Cloning" progress window. Texts come from the
// overlay; sizes follow the form font's text metrics.
#include <QDialog>
#include <QIcon>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

// The COM port dialog and the clone password dialog share one layout: a notice, a text box and
// OK / Cancel, all sized from the text height of the form font.
class dlgNumberEntry : public QDialog {
    Q_OBJECT
  public:
    enum class Kind { ComPort, ClonePassword };

    // value: the current port number or password. portMap: user-mapped COM numbers (port dialog).
    dlgNumberEntry(Kind kind, int value, QWidget* owner,
                   const std::map<int, std::string>& portMap = {});

    // The accepted value (after OK).
    int Value() const { return m_value; }
    QLineEdit* Edit() const { return m_edit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }
    QTreeWidget* DeviceList() const { return m_devices; }

    // The value of an entry, or nothing when it is refused: ports 1 to 256 (blanks around
    // allowed); passwords of exactly six decimal digits.
    static std::optional<int> ParsePort(const QString& text);
    static std::optional<int> ParsePassword(const QString& text);

    void accept() override;

  private:
    std::string Key(const char* suffix) const;
    void AddDeviceList(const std::map<int, std::string>& portMap, int left, int& bottom);

    Kind m_kind;
    int m_value;
    QLabel* m_notice = nullptr;
    QLineEdit* m_edit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTreeWidget* m_devices = nullptr;
};

// The About box: the program's icon and one button; modeless, the main window disabled while it
// is open.
class dlgAbout : public QDialog {
    Q_OBJECT
  public:
    dlgAbout(const QIcon& icon, QWidget* owner);
    ~dlgAbout() override;
    QPushButton* Button() const { return m_button; }

  private:
    QWidget* m_owner;
    QPushButton* m_button = nullptr;
};

// The progress window of a clone read or write: a 32-cell bar the user cannot close.
class cuiProgressWindow : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kCells = 32;
    explicit cuiProgressWindow(QWidget* owner);

    void SetCells(int cells);
    int Cells() const { return m_cells; }
    // Closes for good (the user's close requests are refused).
    void Finish();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    class Bar;
    Bar* m_bar = nullptr;
    int m_cells = 0;
    bool m_finished = false;
};

// The information dialog: one sheet over a single button; modeless, but its owner is disabled
// while it exists.
class cuiSheet;
class cuiInformation : public QDialog {
    Q_OBJECT
  public:
    cuiInformation(QWidget* owner, const std::string& caption, const std::string& sheetKey,
                   const std::vector<QIcon>* images);
    ~cuiInformation() override;
    cuiSheet* Sheet() const { return m_sheet.get(); }
    QPushButton* Button() const { return m_button; }

  private:
    QPointer<QWidget> m_owner;
    std::unique_ptr<cuiSheet> m_sheet;
    QPushButton* m_button = nullptr;
};

// Places a window centred over its owner and inside the owner's screen's work area.
void cuiCentreOver(QWidget* window, const QWidget* owner);
