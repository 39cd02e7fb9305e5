#pragma once
// The model's side of cloning, without windows: prepares the frame driver for each job (link
// script with the speed change, clone password and transfer mode; pacing; time-outs), turns job
// results into one clone error message, drives a progress figure while memory travels, and
// calls back when a job ends.
//
// Link script (run before every job; all E8 frames carry the model number and variant 0000):
//
//   (38400,N,8,1) FE x20 EE EF E8 MMMM 0000 01 "27"   speed change, heard by a radio at 38400
//   (9600,N,8,1)                                       the computer goes to 9600
//   FE FE EE EF E8 MMMM 0000 99 "0" d        x6        clone password digits (read only)
//   FE FE EE EF E8 MMMM 0000 55 "00" | "01"            transfer mode: read | write
//   high speed:  (9600,N,8,1) FE x20 ... 01 "09"       radio to 38400; transfer at 38400
//   otherwise:   (38400,N,8,1) FE x20 ... 01 "27"      as the first; transfer at 9600
//
// The windows that show a job (the editor's progress window, the command-line progress bar)
// plug in through View; the messages go through the platform's message service.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "clone/image/cmcCldFile.h"
#include "clone/link/cmcCloneDrv.h"
#include "clone/link/cmcTask.h"

// The settings a job reads when it starts.
struct indCloneSettings {
    int comPort = 1;
    bool highSpeed = false;
    int clonePwd = 604182;
};

class indCloneMan {
  public:
    static constexpr int kProgressPeriod = 30;
    static constexpr int32_t kMemoryLast = 0x7FDF;  // the transceiver's memory: 0x0000 up to here
    static constexpr int kProgressCells = 32;

    // Decides the result of a finished job (may change job.result).
    using Handler = std::function<void(cmcCloneJob& job)>;
    // Called once when a job has ended and its message has been shown.
    using Finish = std::function<void(cmcCloneJob& job)>;

    // How a running read or write is shown.
    struct View {
        std::function<void(int kind)> open;       // a read or write starts
        std::function<void(int cells)> progress;  // every 30 ms: the progress figure k
        std::function<void()> close;              // the job has ended (any kind)
    };

    indCloneMan();
    ~indCloneMan();
    indCloneMan(const indCloneMan&) = delete;
    indCloneMan& operator=(const indCloneMan&) = delete;

    void SetModel(uint16_t number, uint16_t variant);
    void SetJobImageSize(int32_t size);
    // Where a job reads the port, speed and password settings when it starts.
    void SetSettingsSource(std::function<indCloneSettings()> source);
    void SetIdentifyHandler(Handler handler) { m_identifyHandler = std::move(handler); }
    void SetReadHandler(Handler handler) { m_readHandler = std::move(handler); }
    void SetView(View view) { m_view = std::move(view); }
    // Whether a failed job shows its clone error message (on by default).
    void SetShowMessages(bool show) { m_showMessages = show; }
    bool ShowsMessages() const { return m_showMessages; }

    // Each returns false, doing nothing, while a job runs.
    bool StartIdentify(Finish finish);
    bool StartRead(std::span<const cmcCldRange> ranges, Finish finish);
    bool StartWrite(const cmcEeprom& image, std::span<const cmcCldRange> ranges, Finish finish);
    bool Busy() const { return m_driver.Busy(); }

    // The progress figure of the running job: k = done x 33 div total (0 for no total).
    int ProgressFigure() const { return Progress(m_driver.DataBytes(), m_totalBytes); }
    int64_t TotalBytes() const { return m_totalBytes; }
    int Kind() const { return m_kind; }

    cmcCloneDrv& Driver() { return m_driver; }
    const cmcCloneDrv& Driver() const { return m_driver; }

    static int Progress(int64_t done, int64_t total);
    // The link script for a job.
    static std::string BuildScript(bool highSpeed, bool sendPassword, bool writeMode,
                                   uint16_t modelNumber, int password);
    // The clone error message for a result (empty for 0). For a port that could not be opened,
    // portDetail names the device the port number resolved to and why it failed.
    static std::string ErrorMessage(int result, int port, const std::string& portDetail = {});
    // Shows the message for a result as an error box (nothing for 0).
    void ReportError(int result) const;

  private:
    void Prepare(int kind, std::span<const cmcCldRange> ranges);
    void JobEnded(cmcCloneJob& job);
    void ProgressStep(cmcTask& task);

    cmcCloneDrv m_driver;
    uint16_t m_modelNumber = 0;
    std::function<indCloneSettings()> m_settingsSource;
    indCloneSettings m_settings;
    Handler m_identifyHandler;
    Handler m_readHandler;
    Finish m_finish;
    View m_view;
    bool m_showMessages = true;
    int m_kind = 0;
    int64_t m_totalBytes = 0;
    std::vector<cmcCldRange> m_ranges;
    cmcTaskPtr m_progressTask;
};
