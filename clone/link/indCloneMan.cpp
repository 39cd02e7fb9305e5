/*
 * Sets up the clone frame driver for each job kind, starts the job, and sends its end through
 * JobEnded. JobEnded lets the installed handlers settle a good result, shows the error box, stops
 * progress polling, closes the view and passes the job to the one-shot finish callback. Prepare
 * runs before each driver Start call. It rebuilds the link script, port, pacing and time-outs from
 * a fresh settings snapshot, and it recomputes the byte total behind the progress figure. One
 * repeating task polls the driver's byte count while a read or write runs; identify jobs never
 * open the view or start that task.
 */
#include "clone/link/indCloneMan.h"

#include <cstdio>

#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"

namespace {

constexpr char kHighSpeedLink[] = "38400,N,8,1";
constexpr char kNormalLink[] = "9600,N,8,1";
constexpr int kHighSpeedPreamble = 48;
constexpr int kNormalPreamble = 12;
constexpr int kBlockSize = 128;
constexpr int kBlockPhase = 96;
constexpr int kDefaultTimeout = 1000;
constexpr int kWriteTimeout = 2000;
constexpr int kWriteGoAheadTimeout = 20000;

// An E8 link command with its two ASCII parameter characters, behind the given preamble.
std::string LinkCommand(const char* preamble, uint16_t model, int sub, int p1, int p2) {
    char text[96];
    std::snprintf(text, sizeof text, "%sEEEF E8 %04X%04X %02X %02X%02X FD", preamble, model, 0, sub,
                  p1, p2);
    return text;
}

constexpr char kLongPreamble[] = "FEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFEFE ";
constexpr char kShortPreamble[] = "FEFE ";

// The check lines shown under each result's head line.
std::vector<int> CheckLines(int result) {
    switch (result) {
        case cmcCloneJob::kRejected:
            return {0, 2, 3};
        case cmcCloneJob::kModel:
            return {0, 1, 2, 3, 4, 5};
        case cmcCloneJob::kNewLayout:
            return {0, 4, 5};
        case cmcCloneJob::kNewer:
        case cmcCloneJob::kWriteRange:
            return {};
        default:
            return {0, 1, 2, 3};
    }
}

}  // namespace

// The task starts with its step bound but its timer stopped, since a new cmcTask holds period -1;
// the driver learns the last memory address once.
indCloneMan::indCloneMan() : m_progressTask(new cmcTask) {
    m_progressTask->SetStep([this](cmcTask& task) { ProgressStep(task); });
    m_driver.SetLastAddress(kMemoryLast);
}

indCloneMan::~indCloneMan() {
    // Retiring the task first clears its step, which captures this, so no timer event can call
    // into a destroyed manager; the view is closed only if a job was still marked as running.
    m_progressTask.reset();
    if (m_kind != 0 && m_view.close) m_view.close();
}

void indCloneMan::SetModel(uint16_t number, uint16_t variant) {
    m_modelNumber = number;
    m_driver.SetModel(number, variant);
}

void indCloneMan::SetJobImageSize(int32_t size) {
    m_driver.SetJobImageSize(size);
}

void indCloneMan::SetSettingsSource(std::function<indCloneSettings()> source) {
    m_settingsSource = std::move(source);
}

int indCloneMan::Progress(int64_t done, int64_t total) {
    // A total of zero or less gives 0 rather than dividing; for example, 64 of 128 bytes gives 64
    // x 33 / 128 = 16.
    if (total <= 0) return 0;
    return static_cast<int>(done * 33 / total);
}

std::string indCloneMan::BuildScript(bool highSpeed, bool sendPassword, bool writeMode,
                                     uint16_t model, int password) {
    std::string s = "(38400,N,8,1)" + LinkCommand(kLongPreamble, model, 0x01, 0x32, 0x37);
    s += "(9600,N,8,1)";
    if (sendPassword) {
        char digits[16];
        // The %06d format pads the password to six digits, and one frame per digit carries that
        // digit's character as p2; 42 becomes "000042".
        std::snprintf(digits, sizeof digits, "%06d", password);
        for (int i = 0; i < 6; ++i) s += LinkCommand(kShortPreamble, model, 0x99, 0x30, digits[i]);
    }
    // p2 is the character '1' (0x31) in write mode and '0' (0x30) otherwise.
    s += LinkCommand(kShortPreamble, model, 0x55, 0x30, writeMode ? 0x31 : 0x30);
    if (highSpeed)
        s += "(9600,N,8,1)" + LinkCommand(kLongPreamble, model, 0x01, 0x30, 0x39);
    else
        s += "(38400,N,8,1)" + LinkCommand(kLongPreamble, model, 0x01, 0x32, 0x37);
    return s;
}

void indCloneMan::Prepare(int kind, std::span<const cmcCldRange> ranges) {
    // Settings are read once per job; with no source, the defaults apply (port 1, normal speed).
    m_settings = m_settingsSource ? m_settingsSource() : indCloneSettings{};
    // Identify always runs at normal speed, and only read scripts carry the password digits.
    const bool highSpeed = kind != cmcCloneJob::kIdentify && m_settings.highSpeed;
    const bool password = kind == cmcCloneJob::kRead;
    const bool write = kind == cmcCloneJob::kWrite;
    m_driver.SetScript(BuildScript(highSpeed, password, write, m_modelNumber, m_settings.clonePwd));
    m_driver.SetPort(m_settings.comPort, highSpeed ? kHighSpeedLink : kNormalLink);
    m_driver.SetCommandPreamble(highSpeed ? kHighSpeedPreamble : kNormalPreamble);
    m_driver.SetDataPreambles(0, 0);
    m_driver.SetEchoFlag(true);
    m_driver.SetCountFlag(true);
    m_driver.SetGoAheadFlag(true);
    m_driver.SetPacing(kBlockSize, kBlockPhase);
    m_driver.SetDefaultTimeout(kDefaultTimeout);
    // Writes wait longer: 2000 ms per reply instead of 1000, and up to 20000 ms for go-ahead. They
    // are set after the default so that they override it.
    if (write) {
        m_driver.SetGoAheadTimeout(kWriteGoAheadTimeout);
        m_driver.SetDefaultTimeout(kWriteTimeout);
    }
    m_kind = kind;
    // Each listed range adds last - first + 1 to the progress total; for example, 0x0000 to 0x7FDF
    // adds 32736.
    m_ranges = cmcCloneDrv::ListedRanges(ranges, INT32_MAX);
    m_totalBytes = 0;
    for (const cmcCldRange& r : m_ranges) m_totalBytes += r.last - r.first + 1;
}

bool indCloneMan::StartIdentify(Finish finish) {
    // Busy is checked before Prepare so that a running job's driver settings and finish callback
    // are not overwritten.
    if (Busy()) return false;
    Prepare(cmcCloneJob::kIdentify, {});
    m_finish = std::move(finish);
    return m_driver.StartIdentify([this](cmcCloneJob& job) { JobEnded(job); });
}

bool indCloneMan::StartRead(std::span<const cmcCldRange> ranges, Finish finish) {
    if (Busy()) return false;
    Prepare(cmcCloneJob::kRead, ranges);
    m_finish = std::move(finish);
    if (!m_driver.StartRead(ranges, [this](cmcCloneJob& job) { JobEnded(job); })) return false;
    if (m_view.open) m_view.open(m_kind);
    // Polling starts only after the driver has accepted the job. It then repeats every 30 ms until
    // JobEnded stops it or ProgressStep finds the driver idle.
    m_progressTask->SetPeriod(kProgressPeriod);
    return true;
}

bool indCloneMan::StartWrite(const cmcEeprom& image, std::span<const cmcCldRange> ranges,
                             Finish finish) {
    if (Busy()) return false;
    Prepare(cmcCloneJob::kWrite, ranges);
    m_finish = std::move(finish);
    if (!m_driver.StartWrite(image, ranges, [this](cmcCloneJob& job) { JobEnded(job); }))
        return false;
    if (m_view.open) m_view.open(m_kind);
    m_progressTask->SetPeriod(kProgressPeriod);
    return true;
}

void indCloneMan::ProgressStep(cmcTask& task) {
    // A poll that comes after the job has ended stops its own timer instead of drawing a figure.
    if (!Busy()) {
        task.SetPeriod(-1);
        return;
    }
    if (m_view.progress) m_view.progress(ProgressFigure());
}

void indCloneMan::JobEnded(cmcCloneJob& job) {
    // The model's handlers decide a job that the link finished well.
    if (job.result == cmcCloneJob::kOk) {
        // Without a handler, a good identify becomes kModel and a good read becomes kMissing, so
        // success needs the model's check; a write keeps kOk.
        if (job.kind == cmcCloneJob::kIdentify) {
            if (m_identifyHandler)
                m_identifyHandler(job);
            else
                job.result = cmcCloneJob::kModel;
        } else if (job.kind == cmcCloneJob::kRead) {
            if (m_readHandler)
                m_readHandler(job);
            else
                job.result = cmcCloneJob::kMissing;
        }
    }
    if (m_showMessages) ReportError(job.result);
    // Polling stops first; then reads and writes get one final figure so the view shows the final
    // count.
    m_progressTask->SetPeriod(-1);
    if (m_view.progress && job.kind != cmcCloneJob::kIdentify) m_view.progress(ProgressFigure());
    // m_kind returns to 0 before close and finish run, so the destructor will not close the view a
    // second time.
    m_kind = 0;
    if (m_view.close) m_view.close();
    // The callback is moved out and cleared before it is called, so a callback that starts the
    // next job installs its own finish without having it wiped afterwards.
    Finish finish = std::move(m_finish);
    m_finish = nullptr;
    if (finish) finish(job);
}

std::string indCloneMan::ErrorMessage(int result, int port, const std::string& portDetail) {
    if (result == cmcCloneJob::kOk) return {};
    cmcGTex& texts = GTex();
    // The head line is text number result of the clone error group.
    std::string head = texts.GetText("GI_Mess_CloneErr_Head", result);
    if (result == cmcCloneJob::kPortOpen) {
        // The head line is a format with one %d for the port number.
        if (const size_t at = head.find("%d"); at != std::string::npos)
            head.replace(at, 2, std::to_string(port));
        // The device detail joins the head line, so it comes before the blank line that opens the
        // checks.
        if (!portDetail.empty()) head += "\n" + portDetail;
    }
    std::string text = head;
    const std::vector<int> lines = CheckLines(result);
    for (size_t i = 0; i < lines.size(); ++i) {
        text += i == 0 ? "\n\n" : "\n";
        text += texts.GetText("GI_Mess_CloneErr_Check", lines[i]);
    }
    return text;
}

void indCloneMan::ReportError(int result) const {
    if (result == cmcCloneJob::kOk) return;
    // Only a port-open failure asks the driver's port for its error text.
    const std::string detail =
        result == cmcCloneJob::kPortOpen ? m_driver.Comm().OpenErrorText() : std::string();
    platform::showMessage(GTex().GetText("GI_Sys_AppTitle"),
                          ErrorMessage(result, m_settings.comPort, detail),
                          platform::MsgIcon::Error, platform::MsgButtons::Ok);
}
