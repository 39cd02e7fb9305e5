#pragma once
// The model's main object: names the overlay files, builds the user interface into the main form
// and holds the program-wide modes. The editor's documents, menus, tree and sheets join it as they
// are built; for now it builds the empty frame and handles maker mode.
#include <QStringList>
#include <cstddef>
#include <string>

class TForm1;

class indMain {
  public:
    // model: the program's name prefix ("PGQ58LM"); the overlays are <exe folder>/<model>.OVL and
    // <exe folder>/<model>HELP.OVL. dataSize: the size of the model's decoded data.
    indMain(const std::string& model, size_t dataSize);

    // Builds the user interface into the form and scans the command line for the maker switch.
    void BuildUI(TForm1& form, const QStringList& arguments);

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
    bool m_makerMode = false;
    std::string m_typed7;   // the last seven typed characters
    std::string m_typed32;  // the last 32 typed characters
};
