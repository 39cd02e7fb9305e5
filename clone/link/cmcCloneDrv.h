#pragma once
// The clone frame driver: runs one clone job at a time over the cable (identify the
// transceiver, read its memory, write memory into it) as a state machine stepped every 10 ms,
// and at once when a byte arrives while a write waits for the radio's go-ahead with the echo of
// its block complete. No step waits: the pause after each port opening, while the input
// settles, is a state of its own.
//
// Frames on the wire (hexadecimal bytes):
//
//   FE FE .. FE | dest | src | cmd | payload ......................... | FD
//   preamble     EE radio, EF computer; a reader restarts a frame at every FE
//
//   E0/E2/E3  computer: model number (2 bytes), model variant (2 bytes)
//   E1        radio:    model number, variant (packed decimal), identification record
//   E4        both:     data record as ASCII hex  AAAA NN DD..DD CC
//                       (address, count, data, checksum: all decoded bytes sum to 0 mod 256)
//   E5        both:     "Vexa Inc." then, with the count flag, the data-frame count mod 256
//                       as two hex digits
//   E6        radio:    00 when the written memory was accepted
//   E8        computer: link commands (speed, clone password, transfer mode)
//   FB / FA   radio, single bytes during a write: go ahead / refused
//
// The single-wire cable echoes every byte sent; with the echo flag on, the echo is compared
// with what was sent. The driver knows nothing of the model beyond the settings it is given.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "clone/image/cmcBuff.h"
#include "clone/image/cmcCldFile.h"
#include "clone/link/cmcCloneJob.h"
#include "clone/link/cmcComm.h"
#include "clone/link/cmcTask.h"
#include "clone/link/cmcTick.h"

class cmcCloneDrv {
  public:
    enum State : int {
        kIdle = 0,
        kStart = 2,
        kScript = 3,
        kOpenLink = 4,
        kSendE0 = 5,
        kAwaitE1 = 6,
        kSendE2 = 7,
        kReceive = 8,
        kSendE3 = 9,
        kAwaitFirstGoAhead = 10,
        kSendData = 11,
        kAwaitGoAhead = 12,
        kSendE5 = 13,
        kAwaitE6 = 14,
        kDrain = 15,
        kDone = 16,
        kFlushInput = 17,  // after every port opening: input settles, then is discarded
    };

    static constexpr int kStepPeriod = 10;
    static constexpr int kFlushWait = 100;  // ms the input settles after a port opening
    static constexpr int32_t kLastFrameAddress = 0xFFFF;  // a frame carries four hex digits
    static constexpr int32_t kReadChunk = 256;
    static constexpr int32_t kFrameBytes = 16;  // data bytes per written frame
    static constexpr int kFramesPerStep = 8;
    static constexpr int32_t kSendDataEcho = 128;     // echo bytes allowed outstanding in state 11
    static constexpr int32_t kMaxReceiveFrame = 521;  // frame buffer limit while receiving data
    static constexpr int32_t kMaxTakenFrame = 520;    // frame limit while awaiting an answer
    static constexpr int32_t kCompactAfter = 4096;
    static constexpr uint8_t kGoAhead = 0xFB;
    static constexpr uint8_t kRefused = 0xFA;

    // Called once per job with the finished job; the job is destroyed when it returns.
    using Handler = std::function<void(cmcCloneJob& job)>;
    // Sees every frame that crosses the cable: sent frames as handed to the port, received
    // frames from their FE up to their FD, and the go-ahead bytes.
    using Trace = std::function<void(bool fromRadio, const uint8_t* bytes, int32_t count)>;

    cmcCloneDrv();
    ~cmcCloneDrv();
    cmcCloneDrv(const cmcCloneDrv&) = delete;
    cmcCloneDrv& operator=(const cmcCloneDrv&) = delete;

    void SetModel(uint16_t number, uint16_t variant);
    void SetJobImageSize(int32_t size) { m_jobImageSize = size; }
    void SetPort(int port, const std::string& linkSettings);
    void SetCommandPreamble(int count) { m_cmdPreamble = std::max(count, 0); }
    void SetDataPreambles(int first, int later);
    void SetScript(const std::string& script) { m_script = script; }
    void SetCountFlag(bool on) { m_countFlag = on; }
    void SetEchoFlag(bool on) { m_echoFlag = on; }
    void SetGoAheadFlag(bool on) { m_goAheadFlag = on; }
    // Block size and phase of the write pacing; values of 0 or less keep the old ones.
    void SetPacing(int32_t blockSize, int32_t blockPhase);
    void SetDefaultTimeout(int ms);
    void SetGoAheadTimeout(int ms);
    // The last memory address a written frame may carry (default 0xFFFF). Ranges to write must
    // stay at or below it: a frame beyond the memory is a fault of the caller and ends the
    // program.
    void SetLastAddress(int32_t last);
    int32_t LastAddress() const { return m_lastAddress; }
    void SetTrace(Trace trace) { m_trace = std::move(trace); }

    // Each returns false, doing nothing, while a job runs. The job keeps its own copy of the
    // ranges, up to the list's end marker.
    bool StartIdentify(Handler handler);
    bool StartRead(std::span<const cmcCldRange> ranges, Handler handler);
    bool StartWrite(const cmcEeprom& image, std::span<const cmcCldRange> ranges, Handler handler);
    bool Busy() const { return m_state != kIdle; }
    int State() const { return m_state; }

    // Counters of the running (or last) job.
    int64_t BytesSent() const { return m_bytesSent; }
    int64_t BytesReceived() const { return m_bytesReceived; }
    int32_t Frames() const { return m_frames; }
    int64_t DataBytes() const { return m_dataBytes; }
    // Steps run at once because input arrived (the go-ahead), over the driver's life.
    int64_t InputWakeups() const { return m_inputWakeups; }

    const cmcComm& Comm() const { return m_comm; }
    int Port() const { return m_port; }
    const std::string& LinkSettings() const { return m_linkSettings; }
    int CommandPreamble() const { return m_cmdPreamble; }
    int32_t BlockSize() const { return m_blockSize; }
    int32_t BlockPhase() const { return m_blockPhase; }
    int DefaultTimeout() const { return m_defaultTimeout; }
    int GoAheadTimeout() const { return m_goAheadTimeout; }
    bool EchoFlag() const { return m_echoFlag; }
    bool CountFlag() const { return m_countFlag; }
    bool GoAheadFlag() const { return m_goAheadFlag; }
    const std::string& Script() const { return m_script; }

    // ---- Frame codec, apart from any input and output ----

    // What parsing one received frame (state 8) decided.
    struct Receiver {
        cmcEeprom* image = nullptr;  // the job image
        int32_t imageSize = 0;       // the job image size
        cmcBuff* receivedMap = nullptr;
        std::span<const cmcCldRange> ranges;
        bool hasRanges = false;
        bool countFlag = true;
        int32_t frames = 0;     // data frames parsed well
        int64_t dataBytes = 0;  // data bytes stored
    };
    // A frame from its FE up to, not including, its FD. kFrameData for a data frame parsed
    // well (more to come); otherwise the job's result (0 after a complete E5).
    static constexpr int kFrameData = -1;
    static int ParseReceivedFrame(const uint8_t* frame, int32_t length, Receiver& rx);
    // The data record of an E4 frame (its ASCII text); kFrameData when stored.
    static int ParseDataRecord(const uint8_t* text, int32_t length, Receiver& rx);
    // After E5: 0 when exactly the ranges arrived, 9 when something outside them did, else 8.
    static int CheckComplete(const cmcBuff& receivedMap, int32_t imageSize,
                             std::span<const cmcCldRange> ranges);
    // The ranges up to the end marker (a pair whose last address is below its first, or whose
    // addresses are not valid in an image of the given size).
    static std::vector<cmcCldRange> ListedRanges(std::span<const cmcCldRange> ranges,
                                                 int32_t imageSize);
    // One E4 frame for n bytes of the image at address a, with extra preamble FE bytes. An
    // address the frame cannot carry, or outside the image, ends the program.
    static void BuildDataFrame(const cmcEeprom& image, int32_t a, int32_t n, int preamble,
                               cmcBuff& out);
    // The E5 frame's end text: "Vexa Inc." plus, with the count flag, "%02X" of the count.
    static std::string EndText(bool countFlag, int32_t frames);
    // An E0, E2 or E3 frame.
    static void BuildCommandFrame(uint8_t command, uint16_t number, uint16_t variant, cmcBuff& out);

  private:
    bool Begin(int kind, Handler handler);
    void Step();
    bool EchoStep(int& next, bool& progress);
    void Action(int& next, bool& progress);
    void ScriptItem(int& next, bool& progress);
    void OpenLink(int& next);
    void AwaitIdentity(int& next, bool& progress);
    void ReceiveData(int& next, bool& progress);
    void AwaitGoAhead(int& next, bool& progress);
    void SendData(int& next, bool& progress);
    bool BuildNextFrame();
    void AwaitFinalAnswer(int& next, bool& progress);
    void FlushInput(int& next, bool& progress);
    static bool ActsAtOnce(int state, int next);
    static bool AwaitsGoAhead(int state);
    int EchoDueIn() const;
    // The time-out a state gets when it is entered (or makes progress).
    int TimeoutFor(int state) const;
    void Finish();

    void Send(const uint8_t* bytes, int32_t count);
    void Send(const cmcBuff& bytes) { Send(bytes.Ptr(), bytes.Length()); }
    void SendPreamble(int count);
    int32_t ReadPort();
    // Reopens the port with other settings; on success the next state is the input flush,
    // which goes on to the state given.
    bool ReopenPort(const std::string& settings, int& next, int afterFlush);
    // Takes the waiting bytes; true with the last frame completed among them.
    bool TakeFrame(cmcBuff& frame);
    void TraceFrame(bool fromRadio, const uint8_t* bytes, int32_t count);
    void End(int& next, int result);

    // Settings.
    uint16_t m_modelNumber = 0;
    uint16_t m_modelVariant = 0;
    int32_t m_jobImageSize = 1;
    int m_port = 1;
    std::string m_linkSettings = "9600,n,8,1";
    int m_cmdPreamble = 0;
    int m_dataPreambleFirst = 0;
    int m_dataPreambleLater = 0;
    bool m_countFlag = true;
    bool m_echoFlag = false;
    bool m_goAheadFlag = false;
    int32_t m_blockSize = 0;
    int32_t m_blockPhase = 0;
    int m_defaultTimeout = 1000;
    int m_scriptTimeout = 1000;
    int m_identifyTimeout = 1000;
    int m_goAheadTimeout = 1000;
    int m_finalTimeout = 2000;
    int32_t m_lastAddress = kLastFrameAddress;
    std::string m_script;
    Trace m_trace;

    // The port and the queues.
    cmcComm m_comm;
    cmcBuff m_rxQueue;
    cmcBuff m_frame;
    cmcBuff m_echoQueue;
    uint8_t m_chunk[kReadChunk] = {};

    // The running job.
    int m_state = kIdle;
    cmcTick m_tick;
    std::unique_ptr<cmcCloneJob> m_job;
    Handler m_handler;
    std::vector<cmcCldRange> m_ranges;
    bool m_hasRanges = false;
    size_t m_range = 0;
    int32_t m_address = 0;
    int64_t m_bytesSent = 0;
    int64_t m_bytesReceived = 0;
    int32_t m_frames = 0;
    int64_t m_dataBytes = 0;
    std::string m_scriptLeft;
    cmcTick m_flushTick;
    int m_afterFlush = kIdle;
    int64_t m_inputWakeups = 0;
    cmcTaskPtr m_task;
};
