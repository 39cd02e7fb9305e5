/*
 * Holds the items in m_items and mirrors each one as the list-box line with the same index. Every
 * access goes through item(), which ends the program on a bad index, and most setters redraw
 * through Disp. A send goes either to the item's own adjust command through the sequence or to the
 * events object. Either way it ends by writing the value into the memory image. Enter takes two
 * steps: EnterPushed marks it pending, and EnterExec later raises the event.
 */
#include "adjust/console/clsConsole.h"

#include <QListWidget>
#include <algorithm>

#include "adjust/console/clsConsoleEvents.h"
#include "adjust/link/Common.h"
#include "adjust/link/clsCmcCld3Sequence.h"
#include "adjust/link/clsCmcEeprom.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

clsConsole::Item& clsConsole::item(int i) {
    if (i < 0 || i >= ListCount())
        platform::fatalError("Console item " + std::to_string(i) + " does not exist.");
    return m_items[static_cast<size_t>(i)];
}

const clsConsole::Item& clsConsole::item(int i) const {
    // Reuses the checking overload so the range check exists in one place.
    return const_cast<clsConsole*>(this)->item(i);
}

void clsConsole::Clear() {
    m_items.clear();
    if (m_list) m_list->clear();
}

void clsConsole::AddItem() {
    m_items.emplace_back();
    if (m_list) {
        while (m_list->count() < ListCount()) m_list->addItem(QString());
    }
    Disp(ListCount() - 1);
}

void clsConsole::clampValue(Item& it) {
    it.value = std::clamp(it.value, it.min, it.max);
}

void clsConsole::setTitle(int i, const std::string& title) {
    item(i).title = title;
    Disp(i);
}

void clsConsole::setValue(int i, int16_t value) {
    Item& it = item(i);
    const int16_t before = it.value;
    it.value = value;
    clampValue(it);
    if (it.value != before) Disp(i);
    // setflgChanged(true) always redraws, so the line is drawn again even when the value did not
    // change.
    setflgChanged(i, true);
}

void clsConsole::setMin(int i, int16_t min) {
    Item& it = item(i);
    it.min = min;
    // Keeps Min <= Max by raising Max. Setting min 300 on a 0..255 item makes both 300, and the
    // value is clamped to 300.
    if (it.max < it.min) it.max = it.min;
    clampValue(it);
    Disp(i);
}

void clsConsole::setMax(int i, int16_t max) {
    Item& it = item(i);
    it.max = max;
    if (it.max < it.min) it.min = it.max;
    clampValue(it);
    Disp(i);
}

void clsConsole::setBarExist(int i, bool on) {
    item(i).barExist = on;
    Disp(i);
}

void clsConsole::setEvent_Disp(int i, int16_t ev) {
    item(i).eventDisp = ev;
    Disp(i);
}

void clsConsole::setflgChanged(int i, bool on) {
    Item& it = item(i);
    it.flgChanged = on;
    // Clearing the flag neither clamps nor redraws.
    if (!on) return;
    clampValue(it);
    Disp(i);
}

void clsConsole::setflgEnterOn(int i, bool on) {
    // Called first only for its range check, so a bad index stops the program before any flag is
    // cleared.
    item(i);
    if (on) {
        for (Item& it : m_items) it.flgEnterOn = false;
    }
    item(i).flgEnterOn = on;
}

std::string clsConsole::DefaultString(int i) const {
    const Item& it = item(i);
    const std::string number = "    " + std::to_string(it.value);
    // Right-aligns by padding with four blanks and keeping the last four characters. 7 gives "
    // 7"; a wider value keeps only its last four characters.
    std::string line = it.title + ":" + number.substr(number.size() - 4);
    if (it.barExist) line += BarString(i);
    return line;
}

std::string clsConsole::BarString(int i) const {
    const Item& it = item(i);
    int r = 0;
    if (it.max > it.min) {
        // (Value - Min) * 20 / (Max - Min), rounded to the nearest, halves to even.
        const int num = (it.value - it.min) * kBarWidth;
        const int den = it.max - it.min;
        r = num / den;
        const int twiceRest = 2 * (num % den);
        if (twiceRest > den || (twiceRest == den && r % 2 == 1)) ++r;
    }
    r = std::clamp(r, 0, kBarWidth);
    return " [" + std::string(static_cast<size_t>(r), '#') +
           std::string(static_cast<size_t>(kBarWidth - r), '-') + "]";
}

void clsConsole::UpDown(int i, int16_t stp) {
    const Item& it = item(i);
    int next = it.value + stp;
    // Wraps only when the value already sits at the end. 255 stepped by +1 on 0..255 becomes 0,
    // but 250 stepped by +10 is clamped to 255.
    if (it.loopVal && it.value >= it.max && stp > 0) next = it.min;
    if (it.loopVal && it.value <= it.min && stp < 0) next = it.max;
    next = std::clamp<int>(next, it.min, it.max);
    setValue(i, static_cast<int16_t>(next));
}

void clsConsole::Disp(int i) {
    const Item& it = item(i);
    std::string text;
    // The default text is used when no display event is set or no events object is attached.
    if (it.eventDisp < 0 || !m_events)
        text = DefaultString(i);
    else
        text = m_events->ConsEv_Disp(*this, i, it.eventDisp, it.value);
    if (!m_list) return;
    if (QListWidgetItem* line = m_list->item(i)) line->setText(platform::fromAnsi(text));
}

void clsConsole::ReadFromEe(int i) {
    const Item& it = item(i);
    if (it.eeAdr < 0 || !m_eeprom) return;
    int v = m_eeprom->ReadByte(it.eeAdr);
    // A signed byte reads 200 as -56.
    if (it.eeDataSigned && v > 127) v -= 256;
    setValue(i, static_cast<int16_t>(v));
}

void clsConsole::WriteToEe(int i) {
    const Item& it = item(i);
    if (it.eeAdr < 0 || !m_eeprom) return;
    // Only the low byte is stored, so -56 goes in as C8h.
    m_eeprom->WriteByte(it.eeAdr, static_cast<uint8_t>(it.value & 0xFF));
}

void clsConsole::SendE8(int i) {
    const Item& it = item(i);
    // The item's own command is sent only when it has no send event and has a command code. The
    // wait after it is handed to the events object.
    if (it.eventSendE8 < 0 && it.e8Command >= 0) {
        const std::string own = Common::ByteToHex2(it.e8Command) +
                                Common::ByteToAsciiHexText(static_cast<uint8_t>(it.value & 0xFF));
        if (m_seq) m_seq->easySendE8NoAnswer(own);
        if (m_events) m_events->setWaitE8Required(it.waitAfterE8);
    } else if (it.eventSendE8 >= 0 && m_events) {
        m_events->ConsEv_SendE8(*this, i, it.eventSendE8, it.value);
    }
    // The image is written in every case, even when neither branch sent anything.
    WriteToEe(i);
}

void clsConsole::EnterPushed(int i) {
    setflgEnterOn(i, true);
}

void clsConsole::EnterExec(int i) {
    const Item& it = item(i);
    if (it.eventEnter >= 0 && m_events) m_events->ConsEv_Enter(*this, i, it.eventEnter, it.value);
    Disp(i);
}
