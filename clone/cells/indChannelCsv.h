#pragma once
// Conventional channels as comma-separated text, in the column layout that channel lists are
// commonly exchanged in between programming tools and spreadsheets:
//
//   Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,
//   Mode,TStep,Skip,Comment
//
// Frequencies in MHz with six decimals. Duplex "", "+", "-" or "split" (then Offset holds the
// transmit frequency). Tone "" (none), "Tone" (transmit tone rToneFreq), "TSQL" (tone cToneFreq
// both ways) or "DTCS" (digital code DtcsCode both ways, DtcsPolarity transmit then receive, N
// normal or R reversed). Mode "FM" wide, "NFM" narrow. Skip "S" when the channel is left out of
// the scan. Location counts from 0 in channel-list order. TStep and Comment are written for
// the other side and ignored when read.
//
// Import takes every row through the editor's own steps: a new channel is made as a typed
// character on the conventional list's new row makes it (the channel limit and memory check
// first), and the frequencies, tones and name are entered through the cell codecs, so every
// value lands on the raster as if typed. A value outside its range is not limited into it: the
// row is refused with its line number and the others are taken. A full list ends the import at
// the first row that does not fit.
#include <string>
#include <string_view>
#include <vector>

class cmcEeprom;

class indChannelCsv {
  public:
    // A row that was refused or changed on the way, by its line in the file (1 the header).
    struct Note {
        int line = 0;
        std::string text;
        bool refused = false;  // the row was not taken
    };
    struct ImportResult {
        int taken = 0;           // rows that became channels
        int refused = 0;         // rows refused
        bool full = false;       // the list filled up; later rows were not looked at
        bool badHeader = false;  // no header line naming the Frequency column: nothing taken
        std::vector<Note> notes;
    };

    static constexpr const char* kHeader =
        "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,"
        "Mode,TStep,Skip,Comment";

    // The conventional channels of an image that holds the working area, in list order. notes
    // gets the channels whose settings the layout cannot carry exactly (line = their row).
    static std::string Export(const cmcEeprom& image, std::vector<Note>* notes = nullptr);

    // Imports the rows into the image's conventional channels: appended behind the existing
    // ones, or in place of them (replace). The tone names come from the help overlay and the
    // choice lists from the text overlay, which must be loaded.
    static ImportResult Import(cmcEeprom& image, std::string_view text, bool append);

    // The conventional channels of the image removed (replace), the references to their list
    // positions cleared and the later positions renumbered.
    static void RemoveConventional(cmcEeprom& image);
};
