#pragma once
// The model's main object: names the overlay files, builds the editor's main window (cuiMain:
// menu, tool bar, tree, sheets, document and clone commands) into the main form, and holds the
// program-wide modes.
#include <QStringList>
#include <cstddef>
#include <memory>
#include <string>

#include "clone/ui/cuiMain.h"

class TForm1;
class indEnviron;

class indMain {
  public:
    // model: the program's name prefix ("PGQ58LM"); the overlays are <exe folder>/<model>.OVL and
    // <exe folder>/<model>HELP.OVL. dataSize: the size of the model's decoded data.
    indMain(const std::string& model, size_t dataSize);

    ~indMain();

    // Builds the user interface into the form with the stored settings, scans the command line
    // for the maker switch and opens a file named on it (the first argument after the program
    // that is not the switch).
    void BuildUI(TForm1& form, indEnviron& env, const QStringList& arguments);
    // The close query of the main window; on true the settings are handed back to env.
    bool QueryClose(indEnviron& env);
    // Takes the editor down while the form's widgets still exist.
    void ReleaseUI();
    // The editor's main window object (nullptr before BuildUI).
    cuiMain* Editor() const { return m_editor.get(); }
    // The file named on a command line, or empty.
    static std::string FileArgument(const QStringList& arguments);

    bool MakerMode() const { return m_makerMode; }
    // Asks the user to confirm maker mode (nothing happens when it is already on).
    void RequestMakerMode();
    // Every character typed into the main window; the access word requests maker mode.
    void CharTyped(char c);

    const std::string& Model() const { return m_model; }
    size_t DataSize() const { return m_dataSize; }

    static constexpr const char* kMakerSwitch = "/mkrmode";

  private:
    std::string m_model;
    size_t m_dataSize;
    TForm1* m_form = nullptr;
    cuiSettings m_settings;
    std::unique_ptr<cuiMain> m_editor;
    bool m_makerMode = false;
    std::string m_typed7;   // the last seven typed characters
    std::string m_typed32;  // the last 32 typed characters
};
