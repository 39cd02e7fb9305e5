/*
 * Writes and reads clone files for a bound memory image. Write builds the head, comment and
 * map-revision lines and then the requested ranges as 16-byte-aligned hex lines in a string,
 * handing it to an AtomicFile in chunks and committing at the end. Read goes through Load, which
 * uses LineReader, ReadHead, ReadBody and ReadDataLine to fill a staged byte copy and a bit map of
 * loaded addresses. Only when that, and the optional CheckComplete against a range list, succeed
 * does ApplyStaged copy the loaded bytes into the image. Public results pass through Finish, which
 * shows a warning unless quiet is set.
 */
#include "clone/image/cmcCldFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

#include "clone/image/cmcEeprom.h"
#include "clone/text/cmcGTex.h"
#include "platform/AtomicFile.h"
#include "platform/Messages.h"

namespace {

// Data lines address at most 0xFFFF + 255 bytes, so a read never touches more than this.
constexpr int32_t kReadableSpan = 0x10000 + 0xFF;
// Output is handed to the file in pieces of about this size.
constexpr size_t kWriteChunk = 32 * 1024;
constexpr const char* kLineEnd = "\r\n";
constexpr const char* kCommentTag = "Comment=";
constexpr const char* kMapRevTag = "MapRev=";
constexpr size_t kMapRevNumberAt = 8;  // "#MapRev=" is eight characters

constexpr char kHexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes value as exactly the given number of uppercase hex digits, high first; higher bits are
// dropped, so 0x12345 with 4 digits gives "2345".
void PutHex(std::string& out, uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
        out += kHexDigits[(value >> shift) & 0xF];
}

// Reads a decimal number the way the C library's atoi does (leading blanks, a sign, digits),
// limited to the range of int.
int ParseDecimal(std::string_view s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    int64_t value = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        // The clamp at INT_MAX + 1 keeps long digit strings from overflowing and still lets a
        // minus sign reach INT_MIN.
        value = std::min<int64_t>(value * 10 + (s[i] - '0'), int64_t{INT_MAX} + 1);
    }
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min<int64_t>(value, INT_MAX));
}

// The comment is written as one line that a reader takes back whole: no line breaks, and short
// enough for the reader's line limit.
std::string CommentLine(const std::string& comment) {
    std::string line = std::string("#") + kCommentTag;
    // With the nine-character prefix this leaves 757 comment characters; that line plus the single
    // LF the reader returns is exactly 767, so it reads back as one line.
    const size_t room = cmcCldFile::kMaxLineRead - 1 - line.size();
    for (const char c : comment.substr(0, room)) line += (c == '\r' || c == '\n') ? ' ' : c;
    return line + kLineEnd;
}

// Sets bit a % 8 of byte a / 8; the map must already be large enough for a.
void SetBit(std::vector<uint8_t>& map, int32_t a) {
    map[static_cast<size_t>(a) / 8] |= static_cast<uint8_t>(1u << (a % 8));
}

// An inverted pair or an end outside the image ends Write's range list.
bool ValidRange(const cmcEeprom& image, const cmcCldRange& r) {
    return r.last >= r.first && image.ValidAddress(r.first) && image.ValidAddress(r.last);
}

const cmcEeprom& EmptyImage() {
    static const cmcEeprom empty;
    return empty;
}

}  // namespace

// Lines of a file as a text-mode read gives them: CR LF reads as LF, and a line longer than the
// limit is handed out in pieces of the limit.
class cmcCldFile::LineReader {
  public:
    explicit LineReader(std::FILE* file) : m_file(file) {}

    bool Next(std::string& line) {
        line.clear();
        // At most kMaxLineRead characters per call; the rest of a longer line comes with the next
        // call.
        while (line.size() < static_cast<size_t>(kMaxLineRead)) {
            int c = Get();
            if (c == EOF) break;
            // A CR followed by LF is folded into the LF; a lone CR stays as an ordinary character.
            if (c == '\r' && Peek() == '\n') c = Get();
            line += static_cast<char>(c);
            if (c == '\n') break;
        }
        // False only at end of file with nothing read.
        return !line.empty();
    }

  private:
    int Peek() {
        if (m_pos == m_end && !Fill()) return EOF;
        return static_cast<unsigned char>(m_buffer[m_pos]);
    }
    int Get() {
        const int c = Peek();
        if (c != EOF) ++m_pos;
        return c;
    }
    bool Fill() {
        // A short read or a read error gives m_end 0, which Peek reports as EOF; Load tests ferror
        // afterwards.
        m_end = std::fread(m_buffer, 1, sizeof m_buffer, m_file);
        m_pos = 0;
        return m_end > 0;
    }

    std::FILE* m_file;
    char m_buffer[64 * 1024];
    size_t m_pos = 0;
    size_t m_end = 0;
};

void cmcCldFile::SetImage(cmcEeprom* image) {
    m_image = image;
    m_required.clear();
    m_loaded.clear();
    SizeMaps();
}

const cmcEeprom& cmcCldFile::Image() const {
    return m_image ? *m_image : EmptyImage();
}

void cmcCldFile::SizeMaps() {
    // One bit per image address, rounded up: a 1000-byte image needs 125 bytes per map. Resizing
    // keeps existing bits, so each user clears the map it relies on.
    const size_t bytes = (static_cast<size_t>(Image().Size()) + 7) / 8;
    m_required.resize(bytes);
    m_loaded.resize(bytes);
}

bool cmcCldFile::Loaded(int32_t a) const {
    if (a < 0 || static_cast<size_t>(a) / 8 >= m_loaded.size()) return false;
    return (m_loaded[static_cast<size_t>(a) / 8] >> (a % 8)) & 1;
}

int cmcCldFile::Write(const std::string& path, std::span<const cmcCldRange> ranges) {
    struct stat st {};
    // Recorded before AtomicFile may create anything at the path, so it tells whether an older
    // file is being replaced.
    m_targetExisted = ::stat(path.c_str(), &st) == 0;
    m_writeError.clear();
    platform::AtomicFile file(path);
    if (!file.open()) {
        m_writeError = file.error();
        return Finish(kFileOpen);
    }

    const cmcEeprom& image = Image();
    std::string out;
    out.reserve(kWriteChunk + 2 * kMaxLineRead);
    PutHex(out, m_modelNumber, 4);
    PutHex(out, m_modelVariant, 4);
    out += kLineEnd;
    out += CommentLine(m_comment);
    out += std::string("#") + kMapRevTag + std::to_string(m_mapRev) + kLineEnd;

    for (const cmcCldRange& r : ranges) {
        if (!ValidRange(image, r)) break;
        for (int32_t c = r.first; c <= r.last;) {
            // A line never crosses a 16-byte boundary. Example: range 0x0005 to 0x0023 gives lines
            // of 11 bytes at 0x0005, 16 at 0x0010 and 4 at 0x0020.
            const int32_t n = std::min(kLineWidth - c % kLineWidth, r.last - c + 1);
            PutHex(out, static_cast<uint32_t>(c), 4);
            PutHex(out, static_cast<uint32_t>(n), 2);
            for (int32_t i = 0; i < n; ++i) PutHex(out, image.GetByte(c + i), 2);
            out += kLineEnd;
            c += n;
            // Flushing at 32 KiB bounds the string's memory; the reserve covers one chunk plus the
            // line that passes the limit.
            if (out.size() >= kWriteChunk) {
                if (!file.write(out)) return WriteFailed(file);
                out.clear();
            }
        }
    }
    if (!file.write(out) || !file.commit()) return WriteFailed(file);
    return Finish(kOk);
}

int cmcCldFile::Load(const std::string& path) {
    SizeMaps();
    std::fill(m_loaded.begin(), m_loaded.end(), uint8_t{0});
    // Only a regular file is read: a folder, a device or a pipe is no clone file (and opening
    // without blocking keeps a pipe with no writer from stopping the program).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return kFileOpen;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kFileOpen;
    }
    // Once fdopen succeeds, the FILE owns the descriptor and fclose closes it; if fdopen fails,
    // the descriptor is closed by hand.
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(fdopen(fd, "rb"), &std::fclose);
    if (!file) {
        ::close(fd);
        return kFileOpen;
    }
    // The staged copy covers only addresses that a data line can reach and the image holds;
    // ReadDataLine's address test keeps every write below both limits.
    m_staged.assign(static_cast<size_t>(std::min(Image().Size(), kReadableSpan)), 0);
    LineReader reader(file.get());
    int result = ReadHead(reader);
    if (result == kOk) result = ReadBody(reader);
    // A file that could not be read to its end is not taken for a shorter one.
    if (std::ferror(file.get())) return kFileOpen;
    return result;
}

int cmcCldFile::Read(const std::string& path) {
    const int result = Load(path);
    if (result == kOk) ApplyStaged();
    return Finish(result);
}

int cmcCldFile::Read(const std::string& path, std::span<const cmcCldRange> ranges) {
    int result = Load(path);
    // The check runs before ApplyStaged, so an incomplete or overfull file leaves the image
    // unchanged.
    if (result == kOk) result = CheckComplete(ranges);
    if (result == kOk) ApplyStaged();
    return Finish(result);
}

int cmcCldFile::ReadHead(LineReader& reader) {
    std::string line;
    // The head must be exactly eight characters plus LF, so a head line without a line end at end
    // of file is refused.
    if (!reader.Next(line) || line.size() != 9 || line[8] != '\n') return kFormat;
    uint16_t number = 0;
    uint16_t variant = 0;
    for (int i = 0; i < 8; ++i) {
        if (line[i] < '0' || line[i] > '9') return kFormat;
        uint16_t& field = i < 4 ? number : variant;
        // Each digit becomes one nibble, four per field: "27250000" gives number 0x2725 and
        // variant 0.
        field = static_cast<uint16_t>(field << 4 | (line[i] - '0'));
    }
    // A head test replaces the built-in comparison; a refusal that leaves error at 0 still returns
    // kModel.
    if (m_headTest) {
        int error = kModel;
        if (m_headTest(number, variant, error)) return kOk;
        return error != kOk ? error : kModel;
    }
    if (number != m_modelNumber) return kModel;
    // A matching number with another variant is reported as kExtra.
    if (variant != m_modelVariant) return kExtra;
    return kOk;
}

int cmcCldFile::ReadBody(LineReader& reader) {
    std::string line;
    bool mapRevTested = false;
    while (reader.Next(line)) {
        if (line[0] == '#') {
            // Any comment line containing the tag sets the map revision from the text after its
            // eighth character; a later such line overrides an earlier one.
            if (line.find(kMapRevTag) != std::string::npos) {
                m_mapRev = ParseDecimal(
                    std::string_view(line).substr(std::min(kMapRevNumberAt, line.size())));
            }
            continue;
        }
        // The map revision is judged once, at the first data line, so it must come before the
        // data. Without a test, every file with data is refused; a file with no data lines never
        // reaches the test.
        if (!mapRevTested) {
            if (!m_mapRevTest || !m_mapRevTest(m_mapRev)) return kMapRev;
            mapRevTested = true;
        }
        // The last character is the line end; a last line without one loses a digit instead.
        const int result = ReadDataLine(std::string_view(line).substr(0, line.size() - 1));
        if (result != kOk) return result;
    }
    return kOk;
}

int cmcCldFile::ReadDataLine(std::string_view line) {
    if (line.size() < static_cast<size_t>(kMinDataLine) ||
        line.size() > static_cast<size_t>(kMaxDataLine)) {
        return kFormat;
    }
    for (const char c : line) {
        if (HexValue(c) < 0) return kFormat;
    }
    auto hexAt = [&line](size_t i, int digits) {
        int32_t v = 0;
        for (int d = 0; d < digits; ++d) v = v << 4 | HexValue(line[i + static_cast<size_t>(d)]);
        return v;
    };
    const int32_t address = hexAt(0, 4);
    const int32_t n = hexAt(4, 2);
    // The count fixes the length: n = 16 needs 6 + 32 = 38 characters.
    if (line.size() != static_cast<size_t>(2 * n + 6)) return kFormat;
    // Only the last address is tested, since four hex digits never give a negative start.
    if (!Image().ValidAddress(address + n - 1)) return kData;
    for (int32_t i = 0; i < n; ++i) {
        m_staged[static_cast<size_t>(address + i)] =
            static_cast<uint8_t>(hexAt(6 + 2 * static_cast<size_t>(i), 2));
        SetBit(m_loaded, address + i);
    }
    return kOk;
}

// Copies every byte the read supplied into the image.
void cmcCldFile::ApplyStaged() {
    if (!m_image) return;
    uint8_t* data = m_image->Data();
    // Bytes are taken only where both the staged copy and the map reach.
    const size_t bytes = std::min(m_staged.size(), m_loaded.size() * 8);
    for (size_t a = 0; a < bytes; a += 8) {
        const uint8_t bits = m_loaded[a / 8];
        // A map byte of zero skips eight addresses at once.
        if (bits == 0) continue;
        for (size_t b = 0; b < 8 && a + b < bytes; ++b) {
            if (bits >> b & 1) data[a + b] = m_staged[a + b];
        }
    }
}

int cmcCldFile::CheckComplete(std::span<const cmcCldRange> ranges) {
    SizeMaps();
    // With no ranges, or an image of size zero, the result is kCoverage.
    if (ranges.empty() || m_loaded.empty()) return kCoverage;
    std::fill(m_required.begin(), m_required.end(), uint8_t{0});
    const int32_t mapBits =
        static_cast<int32_t>(std::min<size_t>(m_required.size() * 8, INT32_MAX));
    for (const cmcCldRange& r : ranges) {
        // The first inverted pair ends the list, as the (1, 0) terminator does; ranges outside the
        // map are skipped, not refused.
        if (r.last < r.first) break;
        if (r.first < 0 || r.last >= mapBits) continue;
        for (int32_t a = r.first; a <= r.last; ++a) SetBit(m_required, a);
    }
    if (m_loaded == m_required) return kOk;
    for (size_t i = 0; i < m_loaded.size(); ++i) {
        // A loaded address outside the required ones gives kData, which outranks a missing one.
        if (m_loaded[i] & ~m_required[i]) return kData;
    }
    return kCoverage;
}

const char* cmcCldFile::MessageKey(int result) {
    switch (result) {
        case kFileOpen:
            return "GI_Mess_FileErr_FileOpen";
        case kFileAccess:
            return "GI_Mess_FileErr_FileAccess";
        case kModel:
            return "GI_Mess_FileErr_Model";
        case kExtra:
            return "GI_Mess_FileErr_Extra";
        case kMapRev:
            return "GI_Mess_FileErr_MapRev";
        case kFormat:
            return "GI_Mess_FileErr_Format";
        case kCoverage:
            return "GI_Mess_FileErr_Coverage";
        case kData:
            return "GI_Mess_FileErr_Data";
        case kNewer:
            return "GI_Mess_FileErr_Newer";
        default:
            return nullptr;
    }
}

int cmcCldFile::WriteFailed(platform::AtomicFile& file) {
    // The temporary output is dropped before the error text is taken from the file object.
    file.discard();
    m_writeError = file.error();
    return Finish(kFileAccess);
}

void cmcCldFile::Report(int result) const {
    const char* key = MessageKey(result);
    if (key != nullptr) ReportKey(key);
}

void cmcCldFile::ReportKey(const char* key) {
    cmcGTex& texts = GTex();
    const std::string text =
        texts.GetTextBlock("GI_Mess_FileErr_Headline") + "\n\n" + texts.GetTextBlock(key);
    platform::showMessage(texts.GetText("GI_Sys_AppTitle"), text, platform::MsgIcon::Warning,
                          platform::MsgButtons::Ok);
}

int cmcCldFile::Finish(int result) const {
    // kOk and unknown codes show nothing, because MessageKey has no key for them.
    if (!m_quiet) Report(result);
    return result;
}
