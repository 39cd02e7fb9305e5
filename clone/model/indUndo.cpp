#include "clone/model/indUndo.h"

#include <algorithm>
#include <cstring>

void indUndo::Reset(const cmcEeprom& image) {
    m_steps.clear();
    m_steps.shrink_to_fit();
    m_position = 0;
    m_saved = 0;
    m_shadow.Assign(image);
}

bool indUndo::Record(const std::string& name, const cmcEeprom& image) {
    if (m_shadow.Size() != image.Size()) {  // never set up: start from here
        Reset(image);
        return false;
    }
    const uint8_t* was = m_shadow.Data();
    const uint8_t* now = image.Data();
    const int32_t size = image.Size();
    Step step;
    step.name = name;
    int32_t at = 0;
    constexpr int32_t kBlock = 4096;
    while (at < size) {
        // Whole equal blocks are skipped with one comparison.
        const int32_t n = std::min(kBlock, size - at);
        if (std::memcmp(was + at, now + at, size_t(n)) == 0) {
            at += n;
            continue;
        }
        const int32_t blockEnd = at + n;
        while (at < blockEnd) {
            if (was[at] == now[at]) {
                ++at;
                continue;
            }
            const int32_t first = at;
            int32_t last = at;
            for (int32_t x = at + 1; x < size && x <= last + kRunGap; ++x)
                if (was[x] != now[x]) last = x;
            Run run;
            run.address = first;
            run.before.assign(was + first, was + last + 1);
            run.after.assign(now + first, now + last + 1);
            step.runs.push_back(std::move(run));
            at = last + 1;
        }
    }
    if (step.runs.empty()) return false;
    for (const Run& r : step.runs)
        m_shadow.WriteBlock(r.address, r.after.data(), int32_t(r.after.size()));
    m_steps.resize(m_position);
    if (m_saved > static_cast<std::ptrdiff_t>(m_position)) m_saved = -1;  // dropped
    m_steps.push_back(std::move(step));
    ++m_position;
    return true;
}

std::string indUndo::UndoName() const {
    return CanUndo() ? m_steps[m_position - 1].name : std::string();
}

std::string indUndo::RedoName() const {
    return CanRedo() ? m_steps[m_position].name : std::string();
}

void indUndo::Apply(const Step& step, bool forward, cmcEeprom& image) {
    for (const Run& r : step.runs) {
        const auto& bytes = forward ? r.after : r.before;
        image.WriteBlock(r.address, bytes.data(), int32_t(bytes.size()));
        m_shadow.WriteBlock(r.address, bytes.data(), int32_t(bytes.size()));
    }
}

bool indUndo::Undo(cmcEeprom& image) {
    Record("", image);
    if (!CanUndo()) return false;
    --m_position;
    Apply(m_steps[m_position], false, image);
    return true;
}

bool indUndo::Redo(cmcEeprom& image) {
    if (!m_shadow.Equal(image)) Record("", image);  // an unrecorded change drops the redo steps
    if (!CanRedo()) return false;
    Apply(m_steps[m_position], true, image);
    ++m_position;
    return true;
}

void indUndo::Saved(const cmcEeprom& image) {
    // Saving may have tidied the image (the working area packed): that is no step of the
    // user's, the shadow just takes it.
    if (m_shadow.Size() != image.Size() || !m_shadow.Equal(image)) m_shadow.Assign(image);
    m_saved = static_cast<std::ptrdiff_t>(m_position);
}

size_t indUndo::MemoryBytes() const {
    size_t bytes = size_t(m_shadow.Size()) + m_steps.capacity() * sizeof(Step);
    for (const Step& s : m_steps) {
        bytes += s.name.capacity() + s.runs.capacity() * sizeof(Run);
        for (const Run& r : s.runs) bytes += r.before.capacity() + r.after.capacity();
    }
    return bytes;
}
