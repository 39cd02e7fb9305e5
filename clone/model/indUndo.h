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
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "clone/image/cmcEeprom.h"

class indUndo {
  public:
    // Byte runs closer than this are kept as one run.
    static constexpr int32_t kRunGap = 8;

    void Reset(const cmcEeprom& image);
    // One step named name from the changes since the last step; false when nothing changed.
    bool Record(const std::string& name, const cmcEeprom& image);

    bool CanUndo() const { return m_position > 0; }
    bool CanRedo() const { return m_position < m_steps.size(); }
    // The names of the step Undo and Redo would take back or do again (empty when none).
    std::string UndoName() const;
    std::string RedoName() const;
    // Take back or do again one step; false when there is none. A change of the image that was
    // not recorded is recorded first (as a step of its own named "") so that it is not lost.
    bool Undo(cmcEeprom& image);
    bool Redo(cmcEeprom& image);

    void Saved(const cmcEeprom& image);
    // Whether the position is the saved state (false once that step was dropped).
    bool AtSaved() const { return m_saved == static_cast<std::ptrdiff_t>(m_position); }

    size_t Steps() const { return m_steps.size(); }
    size_t Position() const { return m_position; }
    // Bytes held by the steps, the shadow image included.
    size_t MemoryBytes() const;

  private:
    struct Run {
        int32_t address = 0;
        std::vector<uint8_t> before;
        std::vector<uint8_t> after;
    };
    struct Step {
        std::string name;
        std::vector<Run> runs;
    };
    void Apply(const Step& step, bool forward, cmcEeprom& image);

    std::vector<Step> m_steps;
    size_t m_position = 0;
    std::ptrdiff_t m_saved = 0;
    cmcEeprom m_shadow;
};
