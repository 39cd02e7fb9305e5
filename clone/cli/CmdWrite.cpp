// q58clone write FILE: opens a clone file as the editor does (checks, expand, normalise),
// refuses it with the list when the warning check list finds errors (before the port is opened),
// packs it as the editor packs before a write, shows the range it will write and writes it into the
// transceiver (adapted to the oldest memory layout when the transceiver has it), safely:
//
//   1. the transceiver's memory is read and kept as a backup clone file (safewrite, per ESN),
//      and the fields the write changes are listed on standard output (sheet, caption, value
//      in the transceiver, value to be written; tab-separated) before the question;
//   2. the write;
//   3. the written range is read back and compared byte for byte, up to the end of the used
//      memory that the radio returns on a read: "Written and verified.", or the first differing
//      address with the backup's path (exit kExitNotVerified).
//
// --no-backup leaves out step 1 (the question then comes without the list), --no-verify step 3;
// the settings' group "Safe Write" switches them off as well. A backup that cannot be written
// stops the write before anything is sent.
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

#include "clone/cells/indCompare.h"
#include "clone/cli/CliDocument.h"
#include "clone/cli/CliLink.h"
#include "clone/cli/CliWarnings.h"
#include "clone/cli/Commands.h"
#include "clone/image/cmcEeprom.h"
#include "clone/model/indSafeWrite.h"
#include "clone/text/cmcGTex.h"

namespace q58cli {

namespace {

bool Confirm() {
    std::fprintf(stderr, "%s [y/N] ", GTex().GetTextBlock("GI_Mess_Confirm_CloneWrite").c_str());
    std::fflush(stderr);
    std::string answer;
    if (!std::getline(std::cin, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes";
}

void Say(const char* key, const std::string& more = {}) {
    std::string text = GTex().GetTextBlock(key);
    if (!more.empty()) text += (text.empty() ? "" : " ") + more;
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
}

// The state of one safe write while its jobs run one after the other.
struct SafeWrite {
    CliLink& link;
    const CliOptions& options;
    indDocument& document;
    cmcEeprom image;    // what the write sends, before the transceiver's adaptation
    cmcEeprom written;  // what it sent (adapted)
    safewrite::Steps steps;
    std::string backupPath;

    SafeWrite(CliLink& l, const CliOptions& o, indDocument& d) : link(l), options(o), document(d) {}

    void StartBackup() {
        Say("GI_SafeWrite_StepBackup");
        auto askPassword = [] {
            std::fprintf(stderr, "The transceiver has a clone password; sending the one given.\n");
            return true;
        };
        link.Seq().StartRead(indCloneSeq::kImageSize, askPassword,
                             [this](cmcCloneJob& job, bool cancelled) {
                                 if (cancelled) return link.Finish(kExitCancelled);
                                 if (job.result != cmcCloneJob::kOk) return link.FinishJob(job);
                                 BackupTaken(job);
                             });
    }

    void BackupTaken(cmcCloneJob& job) {
        std::string error;
        if (!safewrite::SaveBackup(safewrite::BackupFolder(), safewrite::EsnOf(link.Seq().Record()),
                                   job.image, backupPath, error)) {
            Say("GI_SafeWrite_BackupFailed", error);
            return link.Finish(kExitCannotWrite);
        }
        Say("GI_SafeWrite_Backup", backupPath);
        if (steps.changes) {
            auto radio = NewDocument();
            radio->TakeRead(job.image);
            const auto changes = indCompare::Run(*radio, document);
            Say(changes.empty() ? "GI_SafeWrite_NoChanges" : "GI_SafeWrite_Changes");
            for (const indDifference& d : changes) std::printf("%s\n", d.Line().c_str());
            std::fflush(stdout);
        }
        if (!options.yes && !Confirm()) return link.Finish(kExitCancelled);
        // The next sequence starts once this one has returned to the message loop.
        QTimer::singleShot(0, [this] { StartWriting(); });
    }

    void StartWriting() {
        if (steps.backup) Say("GI_SafeWrite_StepWrite");
        auto prepare = [this](cmcEeprom& toWrite) {
            written.Assign(toWrite);
            if (link.Seq().MapRevision() != 0) return;
            // The adaptation takes the end pointer from directory entry 7 (0x0416-0x0417).
            const int32_t u = (toWrite.GetByte(0x0416) << 8) | toWrite.GetByte(0x0417);
            std::fprintf(stderr,
                         "The transceiver has the oldest memory layout: the data is adapted to "
                         "it and written up to 0x%04X.\n",
                         128 * ((u + 0x220) / 128) + 0x5F);
            // What goes out is adapted after this call; the check compares against the same.
            indCloneSeq::AdaptToOldestLayout(written);
        };
        link.Seq().StartWrite(image, options.maker, prepare,
                              [this](cmcCloneJob& job, bool cancelled) {
                                  if (cancelled) return link.Finish(kExitCancelled);
                                  if (job.result != cmcCloneJob::kOk) return link.FinishJob(job);
                                  if (!steps.verify) {
                                      Say("GI_Mess_CloneWrite_Succeeded");
                                      return link.Finish(0);
                                  }
                                  QTimer::singleShot(0, [this] { StartVerify(); });
                              });
    }

    void StartVerify() {
        Say("GI_SafeWrite_StepVerify");
        link.Seq().StartRead(
            indCloneSeq::kImageSize, [] { return true; },
            [this](cmcCloneJob& job, bool cancelled) {
                if (cancelled) return link.Finish(kExitCancelled);
                if (job.result != cmcCloneJob::kOk) return link.FinishJob(job);
                Verify(job);
            });
    }

    void Verify(const cmcCloneJob& job) {
        std::vector<uint8_t> received(size_t(job.receivedMap.Length()));
        for (int32_t i = 0; i < job.receivedMap.Length(); ++i)
            received[size_t(i)] = job.receivedMap.Element(i);
        // The radio reads back up to the end of its used memory; the write's last block may
        // reach past it into unused memory (at most 0x5F bytes after the closing text), which
        // no read returns, so the check ends where the read ends.
        auto ranges = indCloneSeq::WriteRanges(written, options.maker);
        const int32_t readEnd = indCloneSeq::ReadEnd(link.Seq().Record());
        for (cmcCldRange& r : ranges)
            if (r.last >= r.first && r.last > readEnd) r.last = std::max(readEnd, r.first - 1);
        const int32_t at = safewrite::FirstMismatch(written, job.image, received, ranges);
        if (at < 0) {
            Say("GI_SafeWrite_Verified");
            return link.Finish(0);
        }
        char where[64];
        std::snprintf(where, sizeof where, "0x%04X (written %02X, read back %02X).", at,
                      written.GetByte(at), job.image.ValidAddress(at) ? job.image.GetByte(at) : 0);
        std::string text = GTex().GetTextBlock("GI_SafeWrite_VerifyFailed") + " " + where;
        if (!backupPath.empty())
            text += "\n" + GTex().GetTextBlock("GI_SafeWrite_BackupKept") + " " + backupPath;
        std::fprintf(stderr, "%s\n", text.c_str());
        link.Finish(kExitNotVerified);
    }
};

}  // namespace

int RunWrite(const CliOptions& options, const CliSettings& settings) {
    auto document = NewDocument();
    const int loaded = OpenDocument(*document, options.file);
    if (loaded != 0) return loaded;
    const indWarnResult warnings = RunWarnings(*document);
    if (warnings.errorCount > 0) {
        std::fprintf(stderr, "%s\n", GTex().GetTextBlock("GI_Mess_DataError").c_str());
        PrintWarnings(warnings, stderr);
        return kExitDataErrors;
    }
    CliLink link(options, settings);
    if (!link.Ready()) return kExitUsage;
    SafeWrite write(link, options, *document);
    if (!document->PrepareWrite(write.image)) {
        indDocument::Report(indDocument::kOverflow);
        return kExitOverflow;
    }
    write.steps = settings.safeWrite;
    if (options.noBackup) write.steps.backup = false;
    if (options.noVerify) write.steps.verify = false;
    const auto ranges = indCloneSeq::WriteRanges(write.image, options.maker);
    std::fprintf(stderr, "Writing %s (0x%04X-0x%04X, %d bytes) to the transceiver on %s\n",
                 options.file.c_str(), ranges[0].first, ranges[0].last,
                 ranges[0].last - ranges[0].first + 1, link.PortLabel().c_str());
    if (write.steps.backup) {
        write.StartBackup();
    } else {
        if (!options.yes && !Confirm()) return kExitCancelled;
        write.StartWriting();
    }
    return link.Run();
}

}  // namespace q58cli
