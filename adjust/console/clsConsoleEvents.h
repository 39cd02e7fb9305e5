#pragma once
// What the console list asks of the object that gives its items their meaning: the text of a
// line with a display event, a send with a send event, an Enter with an Enter event, and the
// pause required after a default send of an adjust command.
#include <cstdint>
#include <string>

class clsConsole;

class clsConsoleEvents {
  public:
    virtual std::string ConsEv_Disp(clsConsole& console, int index, int16_t evNo, int16_t val) = 0;
    virtual void ConsEv_SendE8(clsConsole& console, int index, int16_t evNo, int16_t val) = 0;
    virtual void ConsEv_Enter(clsConsole& console, int index, int16_t evNo, int16_t val) = 0;
    virtual void setWaitE8Required(uint32_t ms) = 0;

  protected:
    ~clsConsoleEvents() = default;
};
