#pragma once
// Sheets for the editor's benchmark and its look under a virtual X server: the program's overlay
// with a channel-like sheet and a small settings sheet added, and the main window's part that the
// cell handler needs (a document built from the initial file).
#include <string>
#include <string_view>
#include <vector>

#include "clone/cells/cmcEvMan.h"
#include "clone/cells/indActiveCell.h"
#include "clone/model/indDocument.h"

namespace benchsheets {

// A sheet "GB_Ch<rows>": a fixed title row and number column, then rows x (cols - 1) channel
// cells of the conventional list, every one selectable.
std::string ChannelSheet(int rows, int cols);
// "GB_Settings": a clone comment, on/off and list choices.
std::string SettingsSheet();

// Writes the program's overlay with extra entries to a temporary file and makes it the
// program's text table.
void InstallOverlay(const std::string& extra);

// The main window as far as the cell handler needs it: a document holding a radio's memory in
// service with every channel list filled (249 channels), answering the handler's questions for
// the conventional channel list.
class Host : public indQuietHost {
  public:
    Host();
    ~Host() override;
    indDocument& Document() override { return m_doc; }

  private:
    static void OnEvent(void* self, const cmcEvent& e);
    indDocument m_doc;
};

}  // namespace benchsheets
