#pragma once
// The editor's channel-file and cable commands: File > Import channels and File > Export
// channels (conventional channels as comma-separated text, indChannelCsv) and Port > Test cable
// (cmcCableTest). The main window creates it once its menus are built; it adds its own actions
// to the File and Port menus.
#include <QObject>
#include <functional>
#include <string>

class QAction;
class cuiMain;

class cuiChannelFiles : public QObject {
  public:
    explicit cuiChannelFiles(cuiMain& main);

    // The commands as the menu runs them (file dialogs, questions, messages).
    void CmdImport();
    void CmdExport();
    void CmdTestCable();

    // Import of a file: the append-or-replace question, then the rows taken into a copy of the
    // working image, then the confirmation that shows what was taken and refused; only OK puts
    // the copy in place. True when the document changed.
    bool ImportPath(const std::string& path);
    // Export into a file; true on success (a message on failure).
    bool ExportPath(const std::string& path);

    // File dialog hooks (tests replace them): fill path, false on cancel.
    std::function<bool(std::string& path)> importDialog;
    std::function<bool(std::string& path)> exportDialog;

    QAction* importAction = nullptr;
    QAction* exportAction = nullptr;
    QAction* testCableAction = nullptr;

  private:
    cuiMain& m_main;
};
