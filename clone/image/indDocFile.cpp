/*
 * Opens and saves this model's clone files through cmcCldFile. Open reads into a scratch image of
 * the target's size and applies the model's checks in a fixed order. Unless quiet, it reports the
 * first failure, and it copies the scratch into the target only when every check passed. Save
 * writes the caller's image over the whole memory, with the comment built by Comment.
 */
#include "clone/image/indDocFile.h"

#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDataCheck.h"

namespace {

// The whole transceiver region as one range; the second entry, whose last lies below its first,
// closes the list.
constexpr cmcCldRange kWholeMemory[] = {{0, indDocFile::kLastAddress}, {1, 0}};
constexpr int32_t kComment1 = 0x01C0;
constexpr int32_t kComment2 = 0x01D0;
constexpr int32_t kCommentLength = 16;

std::string Printable(const cmcEeprom& image, int32_t a) {
    std::string s;
    // The loop stops early at the image's end, so a short image gives a shorter text.
    for (int32_t i = 0; i < kCommentLength && image.ValidAddress(a + i); ++i) {
        const uint8_t c = image.GetByte(a + i);
        s += (c >= 0x20 && c <= 0x7E) ? static_cast<char>(c) : ' ';
    }
    return s;
}

void StripTrailing(std::string& s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
}

}  // namespace

std::string indDocFile::Comment(const cmcEeprom& image) {
    // Example: "ABC" plus 13 blanks, then "DEF" plus 13 blanks, gives "ABCDEF"; no separator is
    // put between the two halves.
    std::string s = Printable(image, kComment1);
    StripTrailing(s);
    s += Printable(image, kComment2);
    StripTrailing(s);
    return s;
}

int indDocFile::Open(const std::string& path, cmcEeprom& image, bool quiet) {
    cmcEeprom scratch;
    scratch.SetSize(image.Size());
    cmcCldFile file;
    file.SetImage(&scratch);
    file.SetModelNumber(kModelNumber);
    file.SetModelVariant(kModelVariant);
    file.SetMapRevTest([](int mapRev) { return mapRev <= kMapRev; });
    file.SetQuiet(quiet);
    int result = file.Read(path);
    if (result == cmcCldFile::kOk) {
        const char* key = nullptr;
        // The checks run in this order and the first one that fails decides the result; only the
        // write-range failure carries its own message key, and the others are reported through
        // Report with the result.
        if (indDataCheck::Bad(scratch, false)) {
            result = cmcCldFile::kData;
        } else if (!indDataCheck::WriteFits(scratch)) {
            result = cmcCldFile::kData;
            key = "GI_Mess_FileErr_WriteRange";
        } else if (indDataCheck::Newer(scratch)) {
            result = cmcCldFile::kNewer;
        } else {
            result = file.CheckComplete(kWholeMemory);
        }
        if (result != cmcCldFile::kOk && !quiet) {
            if (key)
                cmcCldFile::ReportKey(key);
            else
                file.Report(result);
        }
    }
    // On any failure the target keeps its old contents.
    if (result == cmcCldFile::kOk) image.Assign(scratch);
    return result;
}

int indDocFile::Save(const std::string& path, const cmcEeprom& image, bool quiet) {
    cmcCldFile file;
    // SetImage takes a non-const pointer, hence the cast.
    file.SetImage(const_cast<cmcEeprom*>(&image));
    file.SetModelNumber(kModelNumber);
    file.SetModelVariant(kModelVariant);
    file.SetComment(Comment(image));
    file.SetMapRev(kMapRev);
    file.SetQuiet(quiet);
    return file.Write(path, kWholeMemory);
}
