#pragma once
// The console list: a plain list box turned into a list of adjustable items, one per line. A
// line shows the item's caption, its value and optionally a 20-character bar. The technician
// steps the value of the selected line and presses Enter on it. What a value means, how its
// line reads and what a change or an Enter does comes from the item's own fields (memory-image
// address, adjust command code) or from the event class, through numbered events.
//
// Invariants of every item: Min <= Max (setting one moves the other), Min <= Value <= Max.
#include <QListWidget>
#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class clsCmcCld3Sequence;
class clsCmcEeprom;
class clsConsoleEvents;

class clsConsole {
  public:
    static constexpr int kBarWidth = 20;

    // Where the console draws, whom it tells, and what it sends through and writes to.
    void setmyListBox(QListWidget* list) { m_list = list; }
    void setmyEventClass(clsConsoleEvents* events) { m_events = events; }
    void setmyCld3Seq(clsCmcCld3Sequence* seq) { m_seq = seq; }
    void setmyEeprom(clsCmcEeprom* image) { m_eeprom = image; }

    // Drops every item and empties the list box.
    void Clear();
    // Appends an item with the defaults and draws its line.
    void AddItem();
    int16_t ListCount() const { return static_cast<int16_t>(m_items.size()); }

    // Item fields; every item number must be 0..ListCount-1.
    const std::string& Title(int i) const { return item(i).title; }
    void setTitle(int i, const std::string& title);
    int16_t Value(int i) const { return item(i).value; }
    // Stores, clamps, redraws and marks the item changed (also when the value stays).
    void setValue(int i, int16_t value);
    int16_t Min(int i) const { return item(i).min; }
    void setMin(int i, int16_t min);
    int16_t Max(int i) const { return item(i).max; }
    void setMax(int i, int16_t max);
    bool BarExist(int i) const { return item(i).barExist; }
    void setBarExist(int i, bool on);
    bool LoopVal(int i) const { return item(i).loopVal; }
    void setLoopVal(int i, bool on) { item(i).loopVal = on; }
    uint32_t WaitAfterE8(int i) const { return item(i).waitAfterE8; }
    void setWaitAfterE8(int i, uint32_t ms) { item(i).waitAfterE8 = ms; }
    int32_t EeAdr(int i) const { return item(i).eeAdr; }
    void setEeAdr(int i, int32_t address) { item(i).eeAdr = address; }
    bool EeDataSigned(int i) const { return item(i).eeDataSigned; }
    void setEeDataSigned(int i, bool on) { item(i).eeDataSigned = on; }
    int16_t E8Command(int i) const { return item(i).e8Command; }
    void setE8Command(int i, int16_t code) { item(i).e8Command = code; }
    int16_t Event_Disp(int i) const { return item(i).eventDisp; }
    void setEvent_Disp(int i, int16_t ev);
    int16_t Event_Changed(int i) const { return item(i).eventChanged; }
    void setEvent_Changed(int i, int16_t ev) { item(i).eventChanged = ev; }
    int16_t Event_SendE8(int i) const { return item(i).eventSendE8; }
    void setEvent_SendE8(int i, int16_t ev) { item(i).eventSendE8 = ev; }
    int16_t Event_Enter(int i) const { return item(i).eventEnter; }
    void setEvent_Enter(int i, int16_t ev) { item(i).eventEnter = ev; }
    bool flgChanged(int i) const { return item(i).flgChanged; }
    void setflgChanged(int i, bool on);
    bool flgEnterOn(int i) const { return item(i).flgEnterOn; }
    // Setting it clears every other pending Enter first: at most one Enter is pending.
    void setflgEnterOn(int i, bool on);

    // Caption, ":", the value right-aligned in 4, then the bar when the item has one.
    std::string DefaultString(int i) const;
    // " [" + r "#" + (20 - r) "-" + "]", r the value's share of the range rounded half to even.
    // A range of one value (Min = Max) draws an empty bar.
    std::string BarString(int i) const;

    // Steps the value by stp; LoopVal items wrap from an end to the other.
    void UpDown(int i, int16_t stp);
    // Redraws the line: the default string, or the event class's text for a display event.
    void Disp(int i);
    // Value from the image byte at EeAdr (two's complement when EeDataSigned).
    void ReadFromEe(int i);
    // The low 8 bits of the value into the image at EeAdr.
    void WriteToEe(int i);
    // Sends the value: the item's own adjust command, or the send event; then WriteToEe.
    void SendE8(int i);
    // Marks the line's Enter pending; the model operations execute it.
    void EnterPushed(int i);
    // Raises the Enter event and redraws the line.
    void EnterExec(int i);

  private:
    struct Item {
        std::string title;
        int16_t value = 0;
        int16_t min = 0;
        int16_t max = 255;
        bool barExist = false;
        bool loopVal = false;
        uint32_t waitAfterE8 = 200;
        int32_t eeAdr = -1;
        bool eeDataSigned = false;
        int16_t e8Command = -1;
        int16_t eventDisp = -1;
        int16_t eventChanged = -1;
        int16_t eventSendE8 = -1;
        int16_t eventEnter = -1;
        bool flgChanged = false;
        bool flgEnterOn = false;
    };

    // An item number outside the list is a programming error and ends the program.
    Item& item(int i);
    const Item& item(int i) const;
    void clampValue(Item& it);

    std::vector<Item> m_items;
    QPointer<QListWidget> m_list;
    clsConsoleEvents* m_events = nullptr;
    clsCmcCld3Sequence* m_seq = nullptr;
    clsCmcEeprom* m_eeprom = nullptr;
};
