#pragma once
// A print job of the main window: the printer setup (QPrintDialog, which also prints to a PDF
// file), the printing dialog with its Cancel button, and one sheet per tick of the periodic
// task, so the program stays responsive while it prints. A print preview shows the same pages.
//
//   session.Start(mainWindow, links, image)   false when nothing is printed (no printer, setup
//                                             cancelled); the main window is disabled
//   session.Tick()                            one sheet; at the end the main window is enabled
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
class QPrinter;
class QPushButton;

class cmcEeprom;
class cuiPrintJob;
class cuiSheetPrinter;

class cuiPrintSession {
  public:
    cuiPrintSession();
    ~cuiPrintSession();
    cuiPrintSession(const cuiPrintSession&) = delete;
    cuiPrintSession& operator=(const cuiPrintSession&) = delete;

    // The printer setup; tests replace it (false: cancelled). Default: QPrintDialog.
    std::function<bool(QPrinter& printer, QWidget* parent)> setupDialog;
    // Whether a printer exists (a PDF file counts as one). Tests may replace it.
    std::function<bool()> printerAvailable;

    // Starts a job over links drawn with the working image: false when it did not start.
    bool Start(QWidget* mainWindow, std::vector<std::string> links, cmcEeprom& image);
    // One step of the running job; false when no job runs (any more).
    bool Tick();
    bool Active() const;
    // The printing dialog while a job runs, and its Cancel button.
    QDialog* Dialog() const { return m_dialog; }
    QPushButton* CancelButton() const { return m_cancel; }
    bool Aborted() const { return m_abort; }
    int PagesPrinted() const;

    // Shows a print preview of links (modal) with the working image.
    static void Preview(QWidget* parent, const std::vector<std::string>& links, cmcEeprom& image);
    // Prints links completely onto a printer that is set up (the preview's and the command
    // line's path); false when the printer could not be drawn on.
    static bool PrintAllNow(QPrinter& printer, const std::vector<std::string>& links,
                            cmcEeprom& image, int* pages = nullptr);

  private:
    void ShowDialog(QWidget* mainWindow);
    void Finish();

    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<cuiSheetPrinter> m_sheets;
    std::unique_ptr<cuiPrintJob> m_job;
    QPointer<QWidget> m_main;
    QPointer<QDialog> m_dialog;
    QPushButton* m_cancel = nullptr;
    bool m_abort = false;
};
