#pragma once
// Undo and redo of a document's working image. Every change is one named step, kept as the
// byte runs in which the image changed (address, bytes before, bytes after), not as copies of
// the image; a shadow copy of the image as the last step left it finds the runs of the next.
//
//   Reset     New, Open and a clone read: the history is empty, the image is the saved state
//   Record    after a change: the runs between the shadow and the image become one step (none
//             when nothing changed); steps that could be redone are dropped
//   Undo/Redo put the runs' before/after bytes back into the image
//   Saved     the image was saved: this position is the saved state (bytes the save itself
//             changed, packing the working area, are taken over without a step)
//
// The saved state lets the editor clear its modified mark when undo or redo comes back to it.
//
// A step may also carry a change of the document's own state (a change of model designation:
// the designation, the initial and saved images, the name). The history keeps it with the step
// and hands it back on undo and redo; the document puts it back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "clone/image/cmcEeprom.h"

class indUndo {
  public:
    // Byte runs closer than this are kept as one run.
    static constexpr int32_t kRunGap = 8;

    struct Run {
        int32_t address = 0;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    };
    // The document's own state before ([0]) and after ([1]) a step that changes it: the
    // initial image as the runs between the two, the saved image as its runs against the
    // working image of the same side.
    struct DocState {
        int designation[2] = {0, 0};
        std::string name[2];
        bool readModified[2] = {false, false};
        std::vector<Run> initial;
        std::vector<Run> saved[2];
        // The document was saved after the step was recorded: the saved image kept here is no
        // longer the file's, so crossing the step leaves the document modified.
        bool savedSince = false;
    };

    // The runs in which now differs from was (images of one size).
    static std::vector<Run> Runs(const cmcEeprom& was, const cmcEeprom& now);
    // Puts the runs' after (forward) or before bytes into image.
    static void Put(const std::vector<Run>& runs, bool forward, cmcEeprom& image);

    void Reset(const cmcEeprom& image);
    // One step named name from the changes since the last step; false when nothing changed.
    // With a document state the step is kept even when the image did not change.
    bool Record(const std::string& name, const cmcEeprom& image,
                std::unique_ptr<DocState> state = nullptr);

    bool CanUndo() const { return m_position > 0; }
    bool CanRedo() const { return m_position < m_steps.size(); }
    // The names of the step Undo and Redo would take back or do again (empty when none).
    std::string UndoName() const;
    std::string RedoName() const;
    // Take back or do again one step; false when there is none. A change of the image that was
    // not recorded is recorded first (as a step of its own named "") so that it is not lost.
    // state, when given, receives the document state of the step taken (nullptr: none).
    bool Undo(cmcEeprom& image, const DocState** state = nullptr);
    bool Redo(cmcEeprom& image, const DocState** state = nullptr);

    // Drops the steps that could be redone.
    void DropRedo();

    void Saved(const cmcEeprom& image);
    // Whether the position is the saved state (false once that step was dropped).
    bool AtSaved() const { return m_saved == static_cast<std::ptrdiff_t>(m_position); }

    size_t Steps() const { return m_steps.size(); }
    size_t Position() const { return m_position; }
    // Bytes held by the steps, the shadow image included.
    size_t MemoryBytes() const;

  private:
    struct Step {
        std::string name;
        std::vector<Run> runs;
        std::unique_ptr<DocState> state;
        // With a state: the saved position before and after the step (a change of designation
        // makes a new, unchanged document; its undo brings back the old one's saved state).
        std::ptrdiff_t savedBefore = 0;
        std::ptrdiff_t savedAfter = 0;
    };
    void Apply(const Step& step, bool forward, cmcEeprom& image);

    std::vector<Step> m_steps;
    size_t m_position = 0;
    std::ptrdiff_t m_saved = 0;
    cmcEeprom m_shadow;
};
