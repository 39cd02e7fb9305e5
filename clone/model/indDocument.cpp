/*
 * Keeps the working image being edited, the model's initial image, the saved image that Modified
 * compares against, and a reference image copied from the initial one in BuildUp. Files are
 * normalized without packing when opened or read from the radio, and normalized with packing
 * before saving or writing, so after a Save the working image holds the packed form. The undo
 * history records working images. A designation change also records a DocState holding the initial
 * and saved images as runs, which PutState applies on Undo and Redo. Repeater data of one channel
 * travels as a separate file placed at address 0.
 */
#include "clone/model/indDocument.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "clone/image/indDocFile.h"
#include "clone/model/indChRecord.h"
#include "clone/model/indMemMap.h"
#include "clone/model/indNormalize.h"
#include "clone/model/indWorkArea.h"
#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"

namespace {

// One row per kind for Ranges: row 4 is the range of the repeater-data file, and row 3 is also
// used for initial files and for any kind outside 0-4.
constexpr cmcCldRange kRanges[5][2] = {
    {{0x0100, indDocument::kLastAddress}, {1, 0}},
    {{0x0000, indDocument::kLastAddress}, {1, 0}},
    {{0x0000, indDocument::kLastAddress}, {1, 0}},
    {{0x0000, indDocument::kLastAddress}, {1, 0}},
    {{0x0000, 0x00D6}, {1, 0}},
};

constexpr char kRepeaterComment[] = "Repeater Data";

// For example "/x/y.dat" gives "/x", "/y.dat" gives "/", and "y.dat" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every file read or written here carries this model number and variant.
cmcCldFile ModelFile(cmcEeprom* image, bool quiet) {
    cmcCldFile file;
    file.SetImage(image);
    file.SetModelNumber(indDocument::kModelNumber);
    file.SetModelVariant(indDocument::kModelVariant);
    file.SetQuiet(quiet);
    return file;
}

// The working record's 214 bytes of repeater data: 2 header bytes and the repeater head and
// entries. The header bytes belong to other fields outside LTR channels and stay there.
void PutRepeaterData(cmcEeprom& image, int system, int index, const uint8_t* data) {
    // Outside LTR channels (system 1), skip keeps the image's own bytes 54-55, so only 212 bytes
    // are written.
    const int32_t r = wa::RecordAddress(system, index);
    const int skip = system == 1 ? 0 : 2;
    image.WriteBlock(r + rec::kRepeaterHeader + skip, data + skip, rec::kRepeaterDataSize - skip);
}

bool ChannelOk(int system, int index) {
    return system >= 0 && system < wa::kSystemCount && index >= 0 && index < wa::kRecordsPerSystem;
}

}  // namespace

const cmcCldRange* indDocument::Ranges(int kind) {
    // An unknown kind gets row 3 rather than failing.
    return kind >= 0 && kind < 5 ? kRanges[kind] : kRanges[3];
}

indDocument::indDocument() {
    m_working.SetSize(kImageSize);
    m_initial.SetSize(kImageSize);
    m_saved.SetSize(kImageSize);
    m_reference.SetSize(kImageSize);
}

std::string indDocument::InitialFilePath(int designation) const {
    const std::string folder =
        m_initialFolder.empty() ? platform::executableFolder() : m_initialFolder;
    return folder + "/" + GTex().GetText("GI_App_InitialFile", designation);
}

// Reads into a scratch image so that m_initial is replaced only when the read succeeds; map
// revisions up to kMapRev are accepted.
int indDocument::LoadInitial(const std::string& path, bool quiet) {
    cmcEeprom scratch;
    scratch.SetSize(kImageSize);
    cmcCldFile file = ModelFile(&scratch, quiet);
    file.SetMapRevTest([](int mapRev) { return mapRev <= kMapRev; });
    const int result = file.Read(path, std::span(kRanges[3], 2));
    if (result != cmcCldFile::kOk) return result;
    // The order matters: expand first, then upgrade the oldest layout when byte 0x0108 is zero,
    // then clean the records.
    memmap::Expand(scratch);
    if (scratch.GetByte(0x0108) == 0) normalize::UpgradeOldestLayout(scratch);
    normalize::CleanRecords(scratch);
    m_initial = std::move(scratch);
    return kOk;
}

void indDocument::LoadInitialOrDie(int designation) {
    const std::string path = InitialFilePath(designation);
    if (LoadInitial(path, true) != kOk) platform::fatalError("Cannot open '" + path + "'.");
}

void indDocument::BuildUp(int designation) {
    // Any designation other than 1 becomes 0.
    m_designation = designation == 1 ? 1 : 0;
    LoadInitialOrDie(m_designation);
    m_reference.Assign(m_initial);
    New();
}

bool indDocument::ChangeDesignation(int d, bool confirm) {
    if (d == m_designation) return false;
    if (confirm) {
        const auto answer = platform::showMessage(
            GTex().GetText("GI_Sys_AppTitle"), GTex().GetTextBlock("GI_AppMess_ChangeModel"),
            platform::MsgIcon::Warning, platform::MsgButtons::OkCancel);
        if (answer != platform::MsgAnswer::Ok) return false;
    }
    // A change the history has not taken yet stays a step of its own.
    m_history.Record("", m_working);
    // Index 0 of each pair holds the state before the change and index 1 the state after it; the
    // saved image is kept as runs relative to the working image.
    auto state = std::make_unique<indUndo::DocState>();
    state->designation[0] = m_designation;
    state->name[0] = m_name;
    state->readModified[0] = m_readModified;
    state->saved[0] = indUndo::Runs(m_working, m_saved);
    // The old initial image is copied before LoadInitialOrDie replaces it, so that its difference
    // can be recorded below.
    cmcEeprom initial;
    initial.Assign(m_initial);

    m_designation = d;
    // Without confirmation the working image, name and saved state stay as they are, and only the
    // initial image changes.
    LoadInitialOrDie(d);
    if (confirm) {  // a new document, as New makes it, without clearing the history
        m_working.Assign(m_initial);
        m_name.clear();
        m_saved.Assign(m_working);
        m_readModified = false;
    }

    state->designation[1] = m_designation;
    state->name[1] = m_name;
    state->readModified[1] = m_readModified;
    state->saved[1] = indUndo::Runs(m_working, m_saved);
    state->initial = indUndo::Runs(initial, m_initial);
    m_history.Record(GTex().GetText("GI_Undo_ChangeModel"), m_working, std::move(state));
    return true;
}

void indDocument::PutState(const indUndo::DocState& state, bool forward) {
    const int side = forward ? 1 : 0;
    m_designation = state.designation[side];
    indUndo::Put(state.initial, forward, m_initial);
    // The saved runs were taken against the working image, so the saved image is rebuilt from the
    // working image already restored by the history.
    m_saved.Assign(m_working);
    indUndo::Put(state.saved[side], true, m_saved);
    m_name = state.name[side];
    // A save since: the saved image is no longer the file's, the document counts as changed.
    m_readModified = state.readModified[side] || state.savedSince;
}

bool indDocument::Undo() {
    const indUndo::DocState* state = nullptr;
    // The state stays null for steps that carry no document state, and then only the working image
    // changes.
    if (!m_history.Undo(m_working, &state)) return false;
    if (state) PutState(*state, false);
    return true;
}

bool indDocument::Redo() {
    const indUndo::DocState* state = nullptr;
    if (!m_history.Redo(m_working, &state)) return false;
    if (state) PutState(*state, true);
    return true;
}

// After this, Modified is false until the working image differs from m_saved or a read marks it.
void indDocument::MarkUnchanged() {
    m_saved.Assign(m_working);
    m_readModified = false;
    m_history.Saved(m_working);
}

void indDocument::New() {
    m_working.Assign(m_initial);
    m_history.Reset(m_working);
    m_name.clear();
    MarkUnchanged();
}

bool indDocument::Normalize(cmcEeprom& image, bool pack) const {
    return normalize::Normalize(image, m_initial, pack);
}

int indDocument::OpenFile(const std::string& path, bool quiet) {
    cmcEeprom scratch;
    scratch.SetSize(kImageSize);
    const int result = indDocFile::Open(path, scratch, quiet);
    if (result != kOk) return result;
    // The history is reset after the normalization, so opening a file cannot be undone and the
    // normalization is not a step of its own.
    Normalize(scratch, false);
    m_working = std::move(scratch);
    m_history.Reset(m_working);
    m_name = path;
    m_currentDirectory = FolderOf(path);
    MarkUnchanged();
    return kOk;
}

int indDocument::OpenAsking(const std::string& path,
                            const std::function<bool(std::string& path)>& saveAs) {
    // An unnamed document compares as "Untitled" in the current directory, and the comparison
    // ignores case.
    const std::string current = m_name.empty() ? m_currentDirectory + "/Untitled" : m_name;
    const bool same = strcasecmp(path.c_str(), current.c_str()) == 0;
    if (SaveQuestion(same, saveAs) == Outcome::Cancel) return kCancelled;
    return OpenFile(path);
}

int indDocument::Save(const std::string& path, bool quiet) {
    cmcEeprom packed;
    packed.Assign(m_working);
    // Packing works on a copy, so on overflow the working image is left as it was.
    if (!Normalize(packed, true)) {
        if (!quiet) Report(kOverflow);
        return kOverflow;
    }
    const int result = indDocFile::Save(path, packed, quiet);
    if (result != kOk) return result;
    m_working = std::move(packed);
    m_name = path;
    m_currentDirectory = FolderOf(path);
    MarkUnchanged();
    return kOk;
}

indDocument::Outcome indDocument::SaveQuestion(
    bool anotherFile, const std::function<bool(std::string& path)>& saveAs) {
    // An unmodified document answers Yes without asking.
    if (!Modified()) return Outcome::Yes;
    std::string text;
    if (anotherFile) {
        text = GTex().GetTextBlock("GI_Mess_Confirm_WriteAnother");
    } else {
        const std::string format = GTex().GetTextBlock("GI_Mess_Confirm_WriteFile");
        const std::string name = m_name.empty() ? "Untitled" : BaseName(m_name);
        // Only the first "%s" is replaced: "Save %s?" with "a.dat" gives "Save a.dat?".
        const size_t at = format.find("%s");
        text =
            at == std::string::npos ? format : format.substr(0, at) + name + format.substr(at + 2);
    }
    platform::MessageRequest request;
    request.caption = GTex().GetText("GI_Sys_AppTitle");
    request.text = text;
    request.icon = platform::MsgIcon::Warning;
    request.buttons = platform::MsgButtons::YesNoCancel;
    request.defaultAnswer = platform::MsgAnswer::Yes;
    switch (platform::showMessage(request)) {
        // No lets the caller go on without saving, while any answer other than Yes or No cancels.
        case platform::MsgAnswer::No:
            return Outcome::No;
        case platform::MsgAnswer::Yes:
            break;
        default:
            return Outcome::Cancel;
    }
    std::string path = m_name;
    // An unnamed document, or a save to another file, needs a path from saveAs; a refused path or
    // a failed save cancels.
    if (m_name.empty() || anotherFile) {
        if (!saveAs || !saveAs(path)) return Outcome::Cancel;
    }
    return Save(path) == kOk ? Outcome::Yes : Outcome::Cancel;
}

int indDocument::SaveRepeaterData(const std::string& path, int system, int index,
                                  bool quiet) const {
    // A channel outside the system and record counts gives kData without touching any file.
    if (!ChannelOk(system, index)) return cmcCldFile::kData;
    cmcEeprom copy;
    copy.Assign(m_working);
    uint8_t data[rec::kRepeaterDataSize];
    // The channel's 214 bytes from record offset 54 are copied to address 0 of a copy, where range
    // row 4 takes them.
    copy.ReadBlock(wa::RecordAddress(system, index) + rec::kRepeaterHeader, data, sizeof data);
    copy.WriteBlock(0, data, sizeof data);
    cmcCldFile file = ModelFile(&copy, quiet);
    file.SetComment(kRepeaterComment);
    file.SetMapRev(kMapRev);
    return file.Write(path, std::span(kRanges[4], 2));
}

int indDocument::OpenRepeaterData(const std::string& path, int system, int index, bool quiet) {
    if (!ChannelOk(system, index)) return cmcCldFile::kData;
    cmcEeprom scratch;
    scratch.SetSize(kImageSize);
    cmcCldFile file = ModelFile(&scratch, quiet);
    // Unlike initial files, repeater files must match kMapRev exactly.
    file.SetMapRevTest([](int mapRev) { return mapRev == kMapRev; });
    const int result = file.Read(path, std::span(kRanges[4], 2));
    if (result != kOk) return result;
    cmcEeprom trial;
    trial.Assign(m_working);
    // The data goes into a trial copy, and a second copy is packed only to check that the result
    // still fits. The packed image is then dropped, and the working image takes the unpacked
    // trial.
    PutRepeaterData(trial, system, index, scratch.Data());
    cmcEeprom packed;
    packed.Assign(trial);
    if (!memmap::Pack(packed)) {
        if (!quiet) Report(kOverflow);
        return kOverflow;
    }
    m_working = std::move(trial);
    return kOk;
}

void indDocument::TakeRead(const cmcEeprom& image) {
    if (image.Size() == kImageSize) {
        m_working.Assign(image);
    } else {  // a job image of another size: its radio region counts
        m_working.SetSize(kImageSize);
        const int32_t n = std::min<int32_t>(image.Size(), kLastAddress + 1);
        if (n > 0) m_working.WriteBlock(0, image.Data(), n);
    }
    Normalize(m_working, false);
    m_history.Reset(m_working);
    m_name.clear();
    // m_saved is not updated, so the read image counts as modified until it is saved.
    m_readModified = true;
}

// False when the packed image overflows; the image then holds a partly normalized copy.
bool indDocument::PrepareWrite(cmcEeprom& image) const {
    image.Assign(m_working);
    return Normalize(image, true);
}

bool indDocument::Modified() const {
    return m_readModified || wa::DocumentDiffers(m_working, m_saved);
}

std::string indDocument::Title() const {
    return (m_name.empty() ? std::string("Untitled") : BaseName(m_name)) + " - " +
           GTex().GetText("GI_Sys_AppTitle");
}

void indDocument::Report(int result) {
    // Success and cancelling stay silent; overflow has its own message, and any other code goes to
    // the file reader's reports.
    if (result == kOk || result == kCancelled) return;
    if (result == kOverflow) {
        platform::showMessage(GTex().GetText("GI_Sys_AppTitle"),
                              GTex().GetTextBlock("GI_AppMess_ChErr_Overflow"),
                              platform::MsgIcon::Error);
        return;
    }
    cmcCldFile().Report(result);
}
