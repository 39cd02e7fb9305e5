/*
 * Record diffs the image against the shadow into runs and advances the shadow to match. Undo and
 * Redo write one step's runs into both the image and the shadow, so the two stay equal between
 * steps. m_saved holds the position whose image was saved, or -1 when that state can no longer be
 * reached. AtSaved compares it with m_position.
 */
#include "clone/model/indUndo.h"

#include <algorithm>
#include <cstring>

#include "clone/model/indWorkArea.h"

void indUndo::Reset(const cmcEeprom& image) {
    m_steps.clear();
    // Asks to release the old history's storage, which MemoryBytes counts by capacity.
    m_steps.shrink_to_fit();
    m_position = 0;
    m_saved = 0;
    m_shadow.Assign(image);
}

std::vector<indUndo::Run> indUndo::Runs(const cmcEeprom& was, const cmcEeprom& now) {
    std::vector<Run> runs;
    const uint8_t* a = was.Data();
    const uint8_t* b = now.Data();
    const int32_t size = std::min(was.Size(), now.Size());
    // The view counts of an open set window are no edit of the document.
    const auto differs = [&](int32_t x) {
        return a[x] != b[x] && (x < wa::kViewCountsFirst || x >= wa::kViewCountsEnd);
    };
    int32_t at = 0;
    constexpr int32_t kBlock = 4096;
    while (at < size) {
        // Whole equal blocks are skipped with one comparison.
        const int32_t n = std::min(kBlock, size - at);
        if (std::memcmp(a + at, b + at, size_t(n)) == 0) {
            at += n;
            continue;
        }
        const int32_t blockEnd = at + n;
        while (at < blockEnd) {
            if (!differs(at)) {
                ++at;
                continue;
            }
            const int32_t first = at;
            int32_t last = at;
            // A run grows while another differing byte lies within kRunGap of its last one:
            // differences at 10 and 18 make one run, 10 to 18, while differences at 10 and 19 make
            // two. A run may cross the block end, and the outer loop then resumes after it.
            for (int32_t x = at + 1; x < size && x <= last + kRunGap; ++x)
                if (differs(x)) last = x;
            Run run;
            run.address = first;
            run.before.assign(a + first, a + last + 1);
            run.after.assign(b + first, b + last + 1);
            runs.push_back(std::move(run));
            at = last + 1;
        }
    }
    return runs;
}

void indUndo::Put(const std::vector<Run>& runs, bool forward, cmcEeprom& image) {
    for (const Run& r : runs) {
        const auto& bytes = forward ? r.after : r.before;
        image.WriteBlock(r.address, bytes.data(), int32_t(bytes.size()));
    }
}

bool indUndo::Record(const std::string& name, const cmcEeprom& image,
                     std::unique_ptr<DocState> state) {
    if (m_shadow.Size() != image.Size()) {  // never set up: start from here
        Reset(image);
        return false;
    }
    Step step;
    step.name = name;
    step.runs = Runs(m_shadow, image);
    if (step.runs.empty() && !state) return false;
    // The shadow takes the change before the step is stored, so the next Record sees only later
    // changes.
    Put(step.runs, true, m_shadow);
    DropRedo();
    // Without a state the saved position stays where it was, so AtSaved turns false once
    // m_position advances; with a state, m_saved moves to savedAfter.
    step.savedBefore = step.savedAfter = m_saved;
    // A step after which the document is unchanged (its saved image is its working image).
    if (state && state->saved[1].empty() && !state->readModified[1])
        step.savedAfter = static_cast<std::ptrdiff_t>(m_position + 1);
    step.state = std::move(state);
    m_steps.push_back(std::move(step));
    ++m_position;
    if (m_steps.back().state) m_saved = m_steps.back().savedAfter;
    return true;
}

std::string indUndo::UndoName() const {
    return CanUndo() ? m_steps[m_position - 1].name : std::string();
}

std::string indUndo::RedoName() const {
    return CanRedo() ? m_steps[m_position].name : std::string();
}

void indUndo::Apply(const Step& step, bool forward, cmcEeprom& image) {
    Put(step.runs, forward, image);
    Put(step.runs, forward, m_shadow);
    if (step.state)
        m_saved = step.state->savedSince ? -1 : forward ? step.savedAfter : step.savedBefore;
}

bool indUndo::Undo(cmcEeprom& image, const DocState** state) {
    // An unrecorded change becomes its own step, which also drops any redo steps; it is then the
    // step this undo takes back.
    Record("", image);
    if (state) *state = nullptr;
    if (!CanUndo()) return false;
    --m_position;
    Apply(m_steps[m_position], false, image);
    if (state) *state = m_steps[m_position].state.get();
    return true;
}

bool indUndo::Redo(cmcEeprom& image, const DocState** state) {
    if (!m_shadow.Equal(image)) Record("", image);  // an unrecorded change drops the redo steps
    if (state) *state = nullptr;
    // A change recorded just above leaves no redo step, so this returns false.
    if (!CanRedo()) return false;
    Apply(m_steps[m_position], true, image);
    if (state) *state = m_steps[m_position].state.get();
    ++m_position;
    return true;
}

void indUndo::DropRedo() {
    m_steps.resize(m_position);
    // A saved position among the dropped steps can never be reached again.
    if (m_saved > static_cast<std::ptrdiff_t>(m_position)) m_saved = -1;
}

void indUndo::Saved(const cmcEeprom& image) {
    // Saving may have tidied the image (the working area packed): that is no step of the
    // user's, the shadow just takes it.
    if (m_shadow.Size() != image.Size() || !m_shadow.Equal(image)) m_shadow.Assign(image);
    // Every kept step's document state is marked saved since, because the saved image it holds no
    // longer matches the file.
    m_saved = static_cast<std::ptrdiff_t>(m_position);
    for (Step& s : m_steps)
        if (s.state) s.state->savedSince = true;
}

size_t indUndo::MemoryBytes() const {
    // Capacities, not sizes, are counted, since that is what the vectors and strings hold.
    size_t bytes = size_t(m_shadow.Size()) + m_steps.capacity() * sizeof(Step);
    for (const Step& s : m_steps) {
        bytes += s.name.capacity() + s.runs.capacity() * sizeof(Run);
        for (const Run& r : s.runs) bytes += r.before.capacity() + r.after.capacity();
        if (s.state) {
            bytes += sizeof(DocState);
            for (const auto* runs : {&s.state->initial, &s.state->saved[0], &s.state->saved[1]})
                for (const Run& r : *runs) bytes += r.before.capacity() + r.after.capacity();
        }
    }
    return bytes;
}
