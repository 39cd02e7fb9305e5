#pragma once
// The supported transceiver: its two radio names (four hex digits each; M is the model number,
// S the variant, which a successful identification replaces with the transceiver's own) and the
// memory image read from it.
#include <string>

#include "adjust/link/clsCmcEeprom.h"

class clsCmcRadio {
  public:
    const std::string& radioNameM() const { return m_nameM; }
    void setradioNameM(const std::string& name) { m_nameM = name; }
    const std::string& radionameS() const { return m_nameS; }
    void setradionameS(const std::string& name) { m_nameS = name; }

    clsCmcEeprom& eepImage() { return m_image; }
    const clsCmcEeprom& eepImage() const { return m_image; }

  private:
    std::string m_nameM = "0000";
    std::string m_nameS = "0000";
    clsCmcEeprom m_image;
};
