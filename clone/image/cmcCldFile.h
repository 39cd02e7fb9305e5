#pragma once
// The clone file: a line-oriented text file that carries a model identification, a comment, a
// map revision and any set of byte ranges of a memory image as hexadecimal text.
//
//   27250000                                  head line: model number, model variant (%04X%04X)
//   #Comment=MY RADIO                         comment line
//   #MapRev=3                                 map revision, decimal
//   0000102721010000000000FFFFFFFFFFFFFFFF    data line: address (4 digits), count n (2 digits),
//   00101020202020202020202020202020202020    then n bytes; lines are aligned to 16 bytes
//
// Lines end with CR LF when written; the reader also takes a bare LF. Any line that begins with
// "#" is a comment and may stand anywhere after the head line.
//
// Writing is durable and atomic: a failed write leaves the previous file as it was. Reading
// leaves the target image untouched unless the whole file was read and passed its checks.
//
// One object serves one read or one write. Every non-zero result is shown once, as a warning box
// built from the overlay texts of the file error family.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class cmcEeprom;
namespace platform {
class AtomicFile;
}

// One range of image addresses, both ends inclusive. A list of ranges ends at its last element or
// at the first pair whose last address is below its first (the model's lists end with (1, 0)).
struct cmcCldRange {
    int32_t first;
    int32_t last;
};

class cmcCldFile {
  public:
    // Results of write, read and the completeness check.
    enum Result : int {
        kOk = 0,
        kFileOpen = 1,    // the file cannot be opened (or its temporary file created)
        kFileAccess = 2,  // a write to the file fails
        kModel = 3,       // the head line's model number differs
        kExtra = 4,       // the head line's model variant differs
        kMapRev = 5,      // the map revision is refused
        kFormat = 6,      // a line is malformed
        kCoverage = 7,    // required addresses are missing
        kData = 8,        // data outside the image or outside the required ranges
        kNewer = 9,       // the data is newer than this program accepts (raised by documents)
    };

    static constexpr int kLineWidth = 16;     // bytes per written data line
    static constexpr int kMaxLineRead = 767;  // characters per line read, line end included
    static constexpr int kMaxDataLine = 516;  // characters of a data line without its end
    static constexpr int kMinDataLine = 8;

    // Decides on the map revision found before the first data line.
    using MapRevTest = std::function<bool(int mapRev)>;
    // Decides on the head line; on refusal it stores the result code to return in error.
    using HeadTest = std::function<bool(uint16_t modelNumber, uint16_t modelVariant, int& error)>;

    cmcCldFile() = default;

    // Binds the image to read into or write from (not owned) and clears both bit maps.
    void SetImage(cmcEeprom* image);
    void SetModelNumber(uint16_t number) { m_modelNumber = number; }
    void SetModelVariant(uint16_t variant) { m_modelVariant = variant; }
    void SetComment(std::string_view comment) { m_comment = comment; }
    void SetMapRev(int mapRev) { m_mapRev = mapRev; }
    int MapRev() const { return m_mapRev; }
    void SetMapRevTest(MapRevTest test) { m_mapRevTest = std::move(test); }
    void SetHeadTest(HeadTest test) { m_headTest = std::move(test); }
    // Results are returned without a message box (command-line use, fuzzing, benchmarks).
    void SetQuiet(bool quiet) { m_quiet = quiet; }

    // Writes the head, comment and map-revision lines and the listed ranges of the image.
    int Write(const std::string& path, std::span<const cmcCldRange> ranges);
    // After a failed write: why it failed (the path and the system's reason), and whether a
    // previous file stood at the path (it is left as it was).
    const std::string& WriteError() const { return m_writeError; }
    bool TargetExisted() const { return m_targetExisted; }
    // Reads a file into the image; with a range list, the completeness check decides the result.
    int Read(const std::string& path);
    int Read(const std::string& path, std::span<const cmcCldRange> ranges);
    // Compares the addresses the last read supplied with those the ranges ask for: 0 when they
    // are the same, 8 when something outside the ranges was loaded, else 7. An empty list, or no
    // bound image, gives 7.
    int CheckComplete(std::span<const cmcCldRange> ranges);

    // Shows the message for a result (nothing for 0 or an unknown code).
    void Report(int result) const;
    // Shows the file error message with the text under another key of the file error family.
    static void ReportKey(const char* key);
    // The overlay key of a result's text; nullptr for 0 and unknown codes.
    static const char* MessageKey(int result);

    // Whether the last read supplied address a.
    bool Loaded(int32_t a) const;
    const std::vector<uint8_t>& LoadedMap() const { return m_loaded; }
    const std::vector<uint8_t>& RequiredMap() const { return m_required; }

  private:
    class LineReader;

    const cmcEeprom& Image() const;
    void SizeMaps();
    int Load(const std::string& path);  // parses into the staged copy; no image change
    int ReadHead(LineReader& reader);
    int ReadBody(LineReader& reader);
    int ReadDataLine(std::string_view line);
    void ApplyStaged();
    int Finish(int result) const;
    int WriteFailed(platform::AtomicFile& file);

    cmcEeprom* m_image = nullptr;
    uint16_t m_modelNumber = 0;
    uint16_t m_modelVariant = 0;
    std::string m_comment;
    int m_mapRev = -1;
    MapRevTest m_mapRevTest;
    HeadTest m_headTest;
    bool m_quiet = false;
    std::string m_writeError;
    bool m_targetExisted = false;

    std::vector<uint8_t> m_required;  // bit (a mod 8) of byte a / 8 stands for address a
    std::vector<uint8_t> m_loaded;
    std::vector<uint8_t> m_staged;  // bytes of the read so far; the image gets them on success
};
