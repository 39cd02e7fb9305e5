// q58clone read -o FILE: reads the transceiver into a clone file. The place of the file is
// checked before the port is opened, so that a read is not thrown away for want of somewhere to
// keep it; the file is written only after a read that passed every check.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "clone/cli/CliLink.h"
#include "clone/cli/Commands.h"
#include "clone/image/cmcCldFile.h"
#include "clone/image/cmcEeprom.h"
#include "clone/image/indDocFile.h"
#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"

namespace q58cli {

namespace {

constexpr cmcCldRange kWholeMemory[] = {{0, indDocFile::kLastAddress}, {1, 0}};

void ShowCannotWrite(const std::string& detail, bool previousKept) {
    cmcGTex& texts = GTex();
    std::string text = texts.GetTextBlock("GI_Mess_FileErr_Headline") + "\n\n" +
                       texts.GetTextBlock("GI_Mess_FileErr_NotWritten") + "\n" + detail;
    if (previousKept) text += "\n" + texts.GetTextBlock("GI_Mess_FileErr_PreviousKept");
    platform::showMessage(texts.GetText("GI_Sys_AppTitle"), text, platform::MsgIcon::Warning,
                          platform::MsgButtons::Ok);
}

std::string Reason(int err) {
    return std::strerror(err);
}

}  // namespace

bool CheckOutput(const std::string& path, std::string& reason, bool* exists) {
    struct stat st {};
    if (exists) *exists = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            reason = path + " is a folder.";
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            reason = path + " is not a regular file.";
            return false;
        }
    }
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty()) folder = ".";
    if (::stat(folder.c_str(), &st) != 0) {
        const int err = errno;
        reason = err == ENOENT ? "The folder " + folder + " does not exist."
                               : "The folder " + folder + " cannot be used: " + Reason(err) + ".";
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        reason = folder + " is not a folder.";
        return false;
    }
    // The file is written beside its final place and renamed over it: a file must be creatable
    // in the folder (a read-only folder or file system, or missing permission, stops it).
    std::string probe = folder + "/.q58clone-XXXXXX";
    const int fd = mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) {
        reason = "No file can be created in the folder " + folder + ": " + Reason(errno) + ".";
        return false;
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

int SaveOutput(const std::string& path, const cmcEeprom& image) {
    cmcCldFile file;
    file.SetImage(const_cast<cmcEeprom*>(&image));
    file.SetModelNumber(indDocFile::kModelNumber);
    file.SetModelVariant(indDocFile::kModelVariant);
    file.SetComment(indDocFile::Comment(image));
    file.SetMapRev(indDocFile::kMapRev);
    file.SetQuiet(true);
    if (file.Write(path, kWholeMemory) == cmcCldFile::kOk) return 0;
    ShowCannotWrite(path + ": " + file.WriteError() + ".", file.TargetExisted());
    return kExitCannotWrite;
}

int RunRead(const CliOptions& options, const CliSettings& settings) {
    const std::string output = options.output;
    std::string reason;
    bool exists = false;
    if (!CheckOutput(output, reason, &exists)) {
        ShowCannotWrite(reason, exists);
        return kExitCannotWrite;
    }
    CliLink link(options, settings);
    if (!link.Ready()) return kExitUsage;
    std::fprintf(stderr, "Reading the transceiver on %s\n", link.PortLabel().c_str());
    // The password to send is the one from --password or the settings.
    auto askPassword = [] {
        std::fprintf(stderr, "The transceiver has a clone password; sending the one given.\n");
        return true;
    };
    link.Seq().StartRead(indCloneSeq::kImageSize, askPassword,
                         [&link, output](cmcCloneJob& job, bool cancelled) {
                             if (cancelled) return link.Finish(kExitCancelled);
                             if (job.result != cmcCloneJob::kOk) return link.FinishJob(job);
                             const int saved = SaveOutput(output, job.image);
                             if (saved == 0) std::fprintf(stderr, "Saved %s\n", output.c_str());
                             link.Finish(saved);
                         });
    return link.Run();
}

}  // namespace q58cli
