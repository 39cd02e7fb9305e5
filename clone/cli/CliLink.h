#pragma once
// The clone manager and sequences as the command-line tool runs them: the settings from the
// command line, a progress bar on standard error, an optional frame trace, and a message loop
// that runs until the sequence ends.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "clone/cli/CliOptions.h"
#include "clone/link/indCloneMan.h"
#include "clone/link/indCloneSeq.h"

namespace q58cli {

class CliLink {
  public:
    CliLink(const CliOptions& options, const CliSettings& settings);
    ~CliLink();
    CliLink(const CliLink&) = delete;
    CliLink& operator=(const CliLink&) = delete;

    // False (with a message on standard error) when the trace file cannot be opened.
    bool Ready() const { return m_ready; }
    indCloneMan& Man() { return m_man; }
    indCloneSeq& Seq() { return m_seq; }
    const indCloneSettings& Settings() const { return m_settings; }
    // "COM1 (/dev/ttyUSB0)"
    std::string PortLabel() const;

    // Runs the message loop until Finish is called; returns its status.
    int Run();
    void Finish(int status);
    // Ends with a job's result, its clone error message shown first (below the progress bar).
    void FinishJob(const cmcCloneJob& job);

  private:
    void Trace(bool fromRadio, const uint8_t* bytes, int32_t count);
    // One line of the trace; the byte at masked (a clone password digit) is written as "**".
    void TraceLine(const char* direction, const std::vector<uint8_t>& bytes,
                   size_t masked = std::string::npos);
    void ShowProgress(int cells);

    indCloneSettings m_settings;
    indCloneMan m_man;
    indCloneSeq m_seq;
    std::FILE* m_trace = nullptr;
    std::vector<uint8_t> m_sent;  // sent bytes of a frame not yet ended
    int64_t m_traceStartNs = 0;
    bool m_ready = true;
    int m_lastCells = -1;
    int m_status = 0;
    bool m_finished = false;
};

}  // namespace q58cli
