#pragma once
// The change-log window (Option > Change log): the values this session sent to the transceiver,
// with the time, the item, the value before and after, the transceiver's ESN and the log file,
// and the command "Revert to the values read", which sends every changed item back to the value
// read at connect after a confirmation.
#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;
class QTableWidget;
class clsChangeLog;

class frmChangeLog : public QDialog {
  public:
    // revert: asks for nothing itself; returns how many items it set going back (0: none, or
    // not possible now), and canRevert tells whether the button is enabled.
    frmChangeLog(QWidget* parent, clsChangeLog& log, std::function<int()> changedCount,
                 std::function<int()> revert);

    void refresh();
    void revertClicked();

    QTableWidget* table = nullptr;
    QLabel* lblInfo = nullptr;
    QPushButton* cmdRevert = nullptr;
    QPushButton* cmdClose = nullptr;

  private:
    clsChangeLog& m_log;
    std::function<int()> m_changedCount;
    std::function<int()> m_revert;
};
