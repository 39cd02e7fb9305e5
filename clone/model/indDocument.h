#pragma once
// The document of this model, without windows: the memory images being edited, where they came
// from, whether they changed, and the model's identity. The editor's main object composes it;
// the command-line tool, the tests and the benchmarks use it as it is.
//
//   working image    what every view edits (radio region and expanded working area)
//   initial image    the initial file of the model designation, expanded; New copies it
//   saved image      the working image as it was when the document last became unchanged
//   reference image  the initial image as it was when the user interface was built
//
// The document is modified when the working image differs from the saved image, or after a
// clone read replaced it. Results are the clone file results 0 to 9 and the two below; every
// failure is reported once through the message service unless the call is quiet.
#include <cstdint>
#include <functional>
#include <string>

#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indUndo.h"

class indDocument {
  public:
    enum Result : int {
        kOk = 0,
        kOverflow = 10,   // the data no longer fits the radio's memory
        kCancelled = 11,  // the user declined (save question, save dialog)
    };
    enum class Outcome { Yes, No, Cancel };

    static constexpr const char* kModel = "PGQ58LM";
    static constexpr uint16_t kModelNumber = 0x2725;
    static constexpr uint16_t kModelVariant = 0;
    static constexpr int32_t kLastAddress = 0x7FDF;
    static constexpr int32_t kDataSize = 3385430;
    static constexpr int32_t kImageSize = kDataSize > 32736 ? kDataSize : 32736;
    static constexpr int kMapRev = 3;

    // Range lists of the model, by kind (0 clone write, 1 clone read, 2 save, 3 open and the
    // initial file, 4 repeater data); each ends with the pair (1, 0).
    static const cmcCldRange* Ranges(int kind);

    indDocument();

    cmcEeprom& Working() { return m_working; }
    const cmcEeprom& Working() const { return m_working; }
    const cmcEeprom& Initial() const { return m_initial; }
    const cmcEeprom& Saved() const { return m_saved; }
    const cmcEeprom& Reference() const { return m_reference; }

    // The initial file of a designation: line d of GI_App_InitialFile in the initial folder
    // (the program's folder unless set).
    std::string InitialFilePath(int designation) const;
    void SetInitialFolder(const std::string& folder) { m_initialFolder = folder; }
    // Reads an initial file into the initial image and expands it; a clone file result.
    int LoadInitial(const std::string& path, bool quiet = true);
    // The same for the designation's file; a missing or bad file ends the program with
    // "Cannot open '<path>'.".
    void LoadInitialOrDie(int designation);
    // The user interface is built: the initial file of the designation (outside 0 and 1: 0) is
    // loaded, the reference image taken and a new document made.
    void BuildUp(int designation);

    // Change of model designation: nothing when d is current; with confirmation the warning
    // GI_AppMess_ChangeModel must be answered OK. Then the initial file of d is loaded and,
    // with confirmation, the document becomes a new one. True when the designation changed.
    // The change is one step of the history (GI_Undo_ChangeModel): its undo brings back the
    // designation, the initial image, the image, its name and its saved state.
    bool ChangeDesignation(int d, bool confirm);
    int Designation() const { return m_designation; }

    // New: the working image becomes the initial image; unchanged and untitled.
    void New();
    // Opens a clone file: checks, expand, normalise. On failure the document stays as it was.
    int OpenFile(const std::string& path, bool quiet = false);
    // The editor's Open of a path: the save question first (about another file when the path is
    // the open document's, letter case aside), then OpenFile. kCancelled when the question was
    // cancelled.
    int OpenAsking(const std::string& path, const std::function<bool(std::string& path)>& saveAs);
    // Packs the working area (normalise with pack) and writes the clone file. On success the
    // document is unchanged and named path; on failure it stays modified and keeps its name.
    int Save(const std::string& path, bool quiet = false);

    // The save question before New, Open and clone read. saveAs asks for a path (false when the
    // user cancels); anotherFile asks about saving to another file.
    Outcome SaveQuestion(bool anotherFile, const std::function<bool(std::string& path)>& saveAs);

    // Repeater data of a channel's record (system, index): save writes its 214 bytes as a clone
    // file of its own; open reads one back into the record, refusing files without a map
    // revision and data that no longer fits the radio's memory.
    int SaveRepeaterData(const std::string& path, int system, int index, bool quiet = false) const;
    int OpenRepeaterData(const std::string& path, int system, int index, bool quiet = false);

    // A clone read replaced the memory: the working image takes it, expanded; modified and
    // untitled.
    void TakeRead(const cmcEeprom& image);
    // The image a clone write sends: a copy of the working image, packed. False on overflow.
    bool PrepareWrite(cmcEeprom& image) const;

    // Normalise an image against this document's initial image.
    bool Normalize(cmcEeprom& image, bool pack) const;

    bool Modified() const;

    // The undo history of the working image: New, Open and a clone read clear it, a save marks
    // its saved state. The editor records a step after every change (indUndo.h).
    indUndo& History() { return m_history; }
    const indUndo& History() const { return m_history; }
    // Undo or redo one step; false when there is none.
    bool Undo();
    bool Redo();
    const std::string& Name() const { return m_name; }
    const std::string& CurrentDirectory() const { return m_currentDirectory; }
    void SetCurrentDirectory(const std::string& dir) { m_currentDirectory = dir; }
    // "<file name> - <application title>", "Untitled" for an untitled document.
    std::string Title() const;

    // The message for a document result (file results through the clone file's texts).
    static void Report(int result);

  private:
    void MarkUnchanged();
    // Puts a step's document state back: its after side (forward) or its before side.
    void PutState(const indUndo::DocState& state, bool forward);

    cmcEeprom m_working;
    cmcEeprom m_initial;
    cmcEeprom m_saved;
    cmcEeprom m_reference;
    std::string m_name;
    std::string m_currentDirectory;
    std::string m_initialFolder;
    int m_designation = 0;
    bool m_readModified = false;
    indUndo m_history;
};
