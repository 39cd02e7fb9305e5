/*
 * Runs clone jobs with the radio (identify, read and write) as a state machine stepped by a
 * cmcTask. Each Step checks the echo of what was sent, runs the current state's action and moves
 * to the state that action chose, or else to the next state in order; it then restarts the timeout
 * or lets it expire. A job starts through a Start function and Begin, may run a script of bytes
 * and port settings, and reopens the port at the link settings. It then sends its command frame
 * and awaits the identity, receives data, or sends data paced by go-ahead bytes. It ends through
 * kDrain, or directly on a write error, and then Finish hands it to the handler.
 */
#include "clone/link/cmcCloneDrv.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/Messages.h"

namespace {

// Every frame starts with FE and ends with FD; frames to the radio carry EE EF after the preamble,
// and frames from it carry EF EE.
constexpr uint8_t kPreamble = 0xFE;
constexpr uint8_t kEnd = 0xFD;
constexpr uint8_t kToRadio = 0xEE;
constexpr uint8_t kToComputer = 0xEF;
constexpr uint8_t kData = 0xE4;
constexpr uint8_t kEndOfData = 0xE5;
constexpr uint8_t kIdentity = 0xE1;
constexpr uint8_t kWriteResult = 0xE6;
constexpr char kEndName[] = "Vexa Inc.";
// Length bounds on a received frame, counted from its single FE and without the FD: 4 head bytes
// plus a record of 2 x (n + 4) hex characters gives 12 for n = 0 and 522 for n = 255.
constexpr int32_t kMinFrame = 12;
constexpr int32_t kMaxFrame = 522;
// Caps the bytes FlushInput discards, so a line that keeps sending cannot hold up the flush.
constexpr int32_t kFlushMaxBytes = 65535;

int HexValue(uint8_t c) {
    // Only upper-case hex digits count, so a record in lower case is a bad frame.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void AppendHex(cmcBuff& out, uint32_t value, int digits) {
    char text[12];
    // The digits are upper-case and zero-padded to the given width, and exactly that many
    // characters are appended.
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    out.Append(reinterpret_cast<const uint8_t*>(text), digits);
}

bool NibblesDecimal(const uint8_t* bytes, int n) {
    for (int i = 0; i < n; ++i) {
        // True when every byte is packed decimal, with both nibbles from 0 to 9.
        if ((bytes[i] >> 4) > 9 || (bytes[i] & 0x0F) > 9) return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r\n");
    return s.substr(first, last - first + 1);
}

}  // namespace

cmcCloneDrv::cmcCloneDrv() : m_task(new cmcTask) {
    // Each run of the task performs one Step.
    m_task->SetStep([this](cmcTask&) { Step(); });
    // The go-ahead is taken as soon as it arrives, not at the next step of the task.
    m_comm.SetInputReady([this] {
        if (m_task && AwaitsGoAhead(m_state)) {
            ++m_inputWakeups;
            m_task->StepNow();
        }
    });
}

cmcCloneDrv::~cmcCloneDrv() {
    m_task.reset();
    m_comm.Close();
}

void cmcCloneDrv::SetModel(uint16_t number, uint16_t variant) {
    m_modelNumber = number;
    m_modelVariant = variant;
}

void cmcCloneDrv::SetPort(int port, const std::string& linkSettings) {
    m_port = port;
    m_linkSettings = linkSettings;
}

void cmcCloneDrv::SetDataPreambles(int first, int later) {
    // Negative counts become 0, which means no extra preambles.
    m_dataPreambleFirst = std::max(first, 0);
    m_dataPreambleLater = std::max(later, 0);
}

void cmcCloneDrv::SetPacing(int32_t blockSize, int32_t blockPhase) {
    // Values of 0 or below keep the earlier setting, so a phase of 0 cannot be set here.
    if (blockSize > 0) m_blockSize = blockSize;
    if (blockPhase > 0) m_blockPhase = blockPhase;
}

void cmcCloneDrv::SetDefaultTimeout(int ms) {
    if (ms > 0) m_defaultTimeout = ms;
}

void cmcCloneDrv::SetGoAheadTimeout(int ms) {
    if (ms > 0) m_goAheadTimeout = ms;
}

void cmcCloneDrv::SetLastAddress(int32_t last) {
    // StartWrite and BuildNextFrame test write addresses against this value.
    m_lastAddress = std::clamp(last, int32_t{0}, kLastFrameAddress);
}

// ---- Starting a job ----

bool cmcCloneDrv::Begin(int kind, Handler handler) {
    if (Busy()) return false;
    m_handler = std::move(handler);
    m_bytesSent = m_bytesReceived = 0;
    m_frames = 0;
    m_dataBytes = 0;
    m_job = std::make_unique<cmcCloneJob>();
    m_job->kind = kind;
    // The result starts as kPortOpen, and the states overwrite it when they end the job.
    m_job->result = cmcCloneJob::kPortOpen;
    m_job->modelNumber = m_modelNumber;
    m_job->modelVariant = m_modelVariant;
    // SetSize zeroes every byte, so a read leaves 0 wherever no record arrived.
    m_job->image.SetSize(m_jobImageSize);
    m_scriptLeft = m_script;
    m_rxQueue.Resize(0);
    m_frame.Resize(0);
    m_echoQueue.Resize(0);
    // Setting the task's period starts the stepping, and Step takes the job on from kStart.
    m_state = kStart;
    m_task->SetPeriod(kStepPeriod);
    return true;
}

bool cmcCloneDrv::StartIdentify(Handler handler) {
    if (Busy()) return false;
    // Busy is tested before the ranges change, so a running job keeps its own list.
    m_ranges.clear();
    m_hasRanges = false;
    return Begin(cmcCloneJob::kIdentify, std::move(handler));
}

bool cmcCloneDrv::StartRead(std::span<const cmcCldRange> ranges, Handler handler) {
    if (Busy()) return false;
    m_ranges = ListedRanges(ranges, m_jobImageSize);
    // m_hasRanges follows the list as given, so a list whose first entry is invalid still counts
    // as having ranges while m_ranges is empty.
    m_hasRanges = !ranges.empty();
    return Begin(cmcCloneJob::kRead, std::move(handler));
}

bool cmcCloneDrv::StartWrite(const cmcEeprom& image, std::span<const cmcCldRange> ranges,
                             Handler handler) {
    if (Busy()) return false;
    m_ranges = ListedRanges(ranges, m_jobImageSize);
    m_hasRanges = !ranges.empty();
    for (const cmcCldRange& r : m_ranges) {
        // Every range is checked against the memory's last address before the job begins; a range
        // beyond it ends the program.
        if (r.last > m_lastAddress)
            platform::fatalError("A clone write range reaches beyond the memory (StartWrite).");
    }
    if (!Begin(cmcCloneJob::kWrite, std::move(handler))) return false;
    // Only as many bytes as both images hold are copied; the rest of the job's image stays 0.
    const int32_t n = std::min(image.Size(), m_job->image.Size());
    if (n > 0) std::memcpy(m_job->image.Data(), image.Data(), static_cast<size_t>(n));
    m_range = 0;
    // Begin leaves m_range and m_address alone, so they are set here, and BuildNextFrame walks on
    // from them.
    m_address = m_ranges.empty() ? 0 : m_ranges.front().first;
    return true;
}

std::vector<cmcCldRange> cmcCloneDrv::ListedRanges(std::span<const cmcCldRange> ranges,
                                                   int32_t imageSize) {
    std::vector<cmcCldRange> out;
    for (const cmcCldRange& r : ranges) {
        // The first invalid entry ends the list, dropping it and every entry after it. Example:
        // {0, 0x7FDF}, {1, 0} gives one range.
        if (r.last < r.first || r.first < 0 || r.last >= imageSize) break;
        out.push_back(r);
    }
    return out;
}

// ---- The step ----

void cmcCloneDrv::Step() {
    if (m_state == kIdle) {
        m_task->SetPeriod(-1);
        return;
    }
    // Expiry is read before the actions run, since they may restart the timer.
    const bool expired = m_tick.Remaining() == 0;
    const int from = m_state;
    // By default the next state is the following one in declaration order; an action sets next
    // when it stays or jumps.
    int next = m_state + 1;
    bool progress = true;
    // The action runs only when the echo allows it, and EchoStep may also end the job on a
    // mismatch.
    if (EchoStep(next, progress)) Action(next, progress);
    // A state that may act at once after the one just left does so in this step.
    if (ActsAtOnce(m_state, next)) {
        m_state = next;
        next = m_state + 1;
        if (EchoStep(next, progress)) Action(next, progress);
        progress = true;  // the state has changed
    }
    // Any change of state counts as progress and restarts the timeout, even when the action itself
    // did nothing.
    if (next != from) progress = true;
    if (progress) {
        // The timeout used is that of the state about to be entered, for example the go-ahead
        // timeout when next is kAwaitFirstGoAhead.
        m_tick.Start(static_cast<uint32_t>(TimeoutFor(next)));
    } else if (expired) {
        // With echo checking on, a timeout while sent bytes have not all come back counts as an
        // echo failure rather than a silent radio.
        const bool echoOutstanding = m_echoFlag && m_echoQueue.Length() > 0;
        if (m_state == kDrain) {
            // A port that cannot drain ends the job; a failure already decided stands.
            if (m_job->result == cmcCloneJob::kOk) m_job->result = cmcCloneJob::kNoAnswer;
            next = kDone;
        } else {
            m_job->result = echoOutstanding ? cmcCloneJob::kEcho : cmcCloneJob::kNoAnswer;
            next = kDrain;
        }
    }
    if (m_rxQueue.Length() > kCompactAfter) m_rxQueue.ShrinkToFit();
    if (m_echoQueue.Length() > kCompactAfter) m_echoQueue.ShrinkToFit();
    m_state = next;
    // A write error overrides every other result and skips kDrain, so the job ends in this step.
    if (m_comm.WriteError()) {
        m_job->result = cmcCloneJob::kWriteError;
        m_state = kDone;
    }
    // Finish sets kIdle before the handler runs. A handler that starts a new job leaves m_state at
    // kStart, so the period chosen below is that of the new job.
    if (m_state == kDone) Finish();
    if (m_state == kIdle)
        m_task->SetPeriod(-1);
    else if (m_state == kFlushInput)  // the pause ends at its time, not at the next step after it
        m_task->SetPeriod(std::max(1, static_cast<int>(m_flushTick.Remaining())));
    else if (AwaitsGoAhead(m_state) && m_echoQueue.Length() > 0)
        m_task->SetPeriod(EchoDueIn());
    else if (m_task->Period() != kStepPeriod)
        m_task->SetPeriod(kStepPeriod);
    // Only the go-ahead itself is worth a step out of turn: while echo is still outstanding,
    // the next step takes it in bulk.
    m_comm.WatchInput(AwaitsGoAhead(m_state) && m_echoQueue.Length() == 0);
}

// The go-ahead follows the echo of its block: the next step comes when the echo still
// outstanding should be back (ten bit times a byte), at the latest after the usual period, so
// that the input watch is on when the go-ahead arrives.
int cmcCloneDrv::EchoDueIn() const {
    // Example: 100 bytes outstanding at 9600 baud give 100 x 10000 / 9600 + 1 = 105 ms, which is
    // then clamped to 1..kStepPeriod; a baud rate of 0 counts as 1.
    const int64_t ms = int64_t{m_echoQueue.Length()} * 10000 / std::max(m_comm.Baud(), 1) + 1;
    return static_cast<int>(std::clamp<int64_t>(ms, 1, kStepPeriod));
}

// Compares the echo; false when the state's action must not run in this step.
bool cmcCloneDrv::EchoStep(int& next, bool& progress) {
    if (!m_echoFlag) {
        // Without echo checking, whatever was queued is dropped and every action runs.
        m_echoQueue.Resize(0);
        return true;
    }
    // In kDrain the job has already ended, so its echo is not compared.
    if (m_state == kDrain || m_echoQueue.Length() == 0) return true;
    ReadPort();
    progress = false;
    // Echo bytes are taken off the receive queue here, so they never reach the frame parsers; only
    // the bytes that follow the whole echo do.
    while (m_rxQueue.Length() > 0 && m_echoQueue.Length() > 0) {
        if (m_rxQueue.Ptr()[0] != m_echoQueue.Ptr()[0]) {
            End(next, cmcCloneJob::kEcho);
            return false;
        }
        m_rxQueue.TakeFront();
        m_echoQueue.TakeFront();
        progress = true;
    }
    // kSendData may run ahead of its echo by kSendDataEcho bytes, so the wire stays fed while the
    // echo trails. Any other state skips its action until all of its echo is back.
    const int32_t allowed = m_state == kSendData ? kSendDataEcho : 0;
    if (m_echoQueue.Length() > allowed) {
        next = m_state;
        return false;
    }
    return true;
}

void cmcCloneDrv::Action(int& next, bool& progress) {
    switch (m_state) {
        case kStart:
            break;
        case kScript:
            ScriptItem(next, progress);
            break;
        case kOpenLink:
            OpenLink(next);
            break;
        case kSendE0:
        case kSendE2:
        case kSendE3: {
            // The table is indexed by the offset from kSendE0, and only offsets 0, 2 and 4 are
            // reached; the zeros sit where other states lie between the three.
            static constexpr uint8_t kCommand[] = {0xE0, 0, 0xE2, 0, 0xE3};
            cmcBuff frame;
            BuildCommandFrame(kCommand[m_state - kSendE0], m_modelNumber, m_modelVariant, frame);
            SendPreamble(m_cmdPreamble);
            Send(frame);
            // Clears the partial frame, so the answer is collected from its own FE.
            m_frame.Resize(0);
            // Without go-ahead pacing a write goes straight to the data; otherwise the next state
            // in order follows.
            if (m_state == kSendE3 && !m_goAheadFlag) next = kSendData;
            break;
        }
        case kAwaitE1:
            AwaitIdentity(next, progress);
            break;
        case kReceive:
            ReceiveData(next, progress);
            break;
        case kAwaitFirstGoAhead:
        case kAwaitGoAhead:
            AwaitGoAhead(next, progress);
            break;
        case kSendData:
            SendData(next, progress);
            break;
        case kSendE5: {
            const std::string text = EndText(m_countFlag, m_frames);
            cmcBuff frame;
            // The end frame carries two FE and, unlike the data frames, no extra preambles.
            frame.ParseHex("FEFE EE EF E5");
            frame.Append(reinterpret_cast<const uint8_t*>(text.data()),
                         static_cast<int32_t>(text.size()));
            frame.Append(kEnd);
            Send(frame);
            break;
        }
        case kAwaitE6:
            AwaitFinalAnswer(next, progress);
            break;
        case kDrain:
            progress = false;
            // kDrain waits until the port has sent everything; if it never does, the step's
            // timeout ends the job.
            if (m_comm.BytesToSend() > 0) next = kDrain;
            break;
        case kFlushInput:
            FlushInput(next, progress);
            break;
        default:
            break;
    }
}

// The go-ahead only lets the data out: the frames follow it in the same step, so that the
// radio's wire does not stand idle until the next step. So does whatever follows a settled input.
bool cmcCloneDrv::ActsAtOnce(int state, int next) {
    return (AwaitsGoAhead(state) && next == kSendData) ||
           (state == kFlushInput && next != kFlushInput && next != kDrain);
}

bool cmcCloneDrv::AwaitsGoAhead(int state) {
    return state == kAwaitFirstGoAhead || state == kAwaitGoAhead;
}

int cmcCloneDrv::TimeoutFor(int state) const {
    switch (state) {
        case kScript:
            // While script text remains, the script timeout applies; once the script is used up,
            // the usual timeout applies.
            return Trim(m_scriptLeft).empty() ? m_defaultTimeout : m_scriptTimeout;
        case kAwaitE1:
            return m_identifyTimeout;
        case kAwaitFirstGoAhead:
            return m_goAheadTimeout;
        case kAwaitE6:
            return m_finalTimeout;
        case kFlushInput:
            // The timeout covers the whole settling pause, so it cannot expire before FlushInput
            // acts.
            return kFlushWait + m_defaultTimeout;
        default:
            return m_defaultTimeout;
    }
}

// A job ended here passes through kDrain, so what was sent leaves the port before Finish closes
// it.
void cmcCloneDrv::End(int& next, int result) {
    m_job->result = result;
    next = kDrain;
}

void cmcCloneDrv::Finish() {
    m_comm.Close();
    m_state = kIdle;
    m_rxQueue.Clear();
    m_frame.Clear();
    m_echoQueue.Clear();
    // The handler may start the next job at once.
    std::unique_ptr<cmcCloneJob> job = std::move(m_job);
    Handler handler = std::move(m_handler);
    m_handler = nullptr;
    if (handler) handler(*job);
}

// ---- State actions ----

void cmcCloneDrv::ScriptItem(int& next, bool& progress) {
    next = kScript;
    progress = false;
    // A script holds hex bytes, plus port settings in parentheses that reopen the port. Example:
    // "01 02 (4800,N,8,1) 03" sends 01 02 in one step, reopens at 4800 and flushes in the next,
    // and sends 03 after the flush.
    m_scriptLeft = Trim(m_scriptLeft);
    if (!m_scriptLeft.empty() && m_scriptLeft.front() == '(') {
        const size_t close = m_scriptLeft.find(')');
        const std::string settings =
            m_scriptLeft.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        m_scriptLeft.erase(0, close == std::string::npos ? std::string::npos : close + 1);
        if (!ReopenPort(settings, next, kScript)) {
            // If reopening fails, the rest of the script is dropped and the job ends with
            // kPortOpen.
            m_scriptLeft.clear();
            End(next, cmcCloneJob::kPortOpen);
        }
        progress = true;
        return;
    }
    if (!m_scriptLeft.empty()) {
        const size_t open = m_scriptLeft.find('(');
        cmcBuff bytes;
        // Everything before the next '(' goes out at once; with no '(' left, npos takes the rest.
        bytes.ParseHex(std::string_view(m_scriptLeft).substr(0, open));
        m_scriptLeft.erase(0, open);
        Send(bytes);
        progress = true;
    }
    // kOpenLink comes only once the script's bytes have left the port, so reopening cannot cut
    // them off.
    if (Trim(m_scriptLeft).empty() && m_comm.BytesToSend() == 0) next = kOpenLink;
}

void cmcCloneDrv::OpenLink(int& next) {
    // The command state follows the flush that ReopenPort starts.
    const int send = m_job->kind == cmcCloneJob::kIdentify ? kSendE0
                     : m_job->kind == cmcCloneJob::kRead   ? kSendE2
                                                           : kSendE3;
    if (!ReopenPort(m_linkSettings, next, send)) End(next, cmcCloneJob::kPortOpen);
}

void cmcCloneDrv::AwaitIdentity(int& next, bool& progress) {
    cmcBuff frame;
    if (!TakeFrame(frame)) {
        next = kAwaitE1;
        progress = false;
        return;
    }
    const uint8_t* f = frame.Ptr();
    // Frames from TakeFrame start with one FE and lack the FD. The identity therefore reads FE EF
    // EE E1, then four packed-decimal bytes of number and variant, then the record. Example: 27 25
    // 00 00 gives number 0x2725 and variant 0.
    const bool identity = frame.Length() > 7 && f[0] == kPreamble && f[1] == kToComputer &&
                          f[2] == kToRadio && f[3] == kIdentity;
    // Any other frame, or a number that is not decimal, ends the job as a bad frame; a good
    // identity ends it at once with kOk.
    if (!identity || !NibblesDecimal(f + 4, 4)) {
        End(next, cmcCloneJob::kBadFrame);
        return;
    }
    m_job->modelNumber = static_cast<uint16_t>((f[4] << 8) | f[5]);
    m_job->modelVariant = static_cast<uint16_t>((f[6] << 8) | f[7]);
    m_job->record.Assign(f + 8, frame.Length() - 8);
    End(next, cmcCloneJob::kOk);
}

void cmcCloneDrv::ReceiveData(int& next, bool& progress) {
    next = kReceive;
    progress = false;
    ReadPort();
    // The receiver works on copies of the counters, which are written back after the loop, also
    // when a frame ends the job.
    Receiver rx;
    rx.image = &m_job->image;
    rx.imageSize = m_jobImageSize;
    rx.receivedMap = &m_job->receivedMap;
    rx.ranges = m_ranges;
    rx.hasRanges = m_hasRanges;
    rx.countFlag = m_countFlag;
    rx.frames = m_frames;
    rx.dataBytes = m_dataBytes;
    while (m_rxQueue.Length() > 0) {
        const uint8_t b = static_cast<uint8_t>(m_rxQueue.TakeFront());
        // Every FE restarts the frame, so repeated preambles collapse into one. A frame split
        // between steps continues in m_frame.
        if (b == kPreamble) {
            m_frame.Resize(0);
            m_frame.Append(b);
            continue;
        }
        if (m_frame.Length() == 0) continue;  // nothing before a frame's FE counts
        if (b != kEnd) {
            m_frame.Append(b);
            // The length limit ends the job when a frame's FD never comes.
            if (m_frame.Length() > kMaxReceiveFrame) {
                End(next, cmcCloneJob::kBadFrame);
                break;
            }
            continue;
        }
        TraceFrame(true, m_frame.Ptr(), m_frame.Length());
        const int r = ParseReceivedFrame(m_frame.Ptr(), m_frame.Length(), rx);
        m_frame.Resize(0);
        if (r == kFrameData) {
            progress = true;
            continue;
        }
        // Any other result ends the job, including the end frame's verdict; bytes after that frame
        // stay unread in the queue.
        End(next, r);
        break;
    }
    m_frames = rx.frames;
    m_dataBytes = rx.dataBytes;
}

void cmcCloneDrv::AwaitGoAhead(int& next, bool& progress) {
    next = m_state;
    progress = false;
    ReadPort();
    // One byte is taken per step, and bytes other than the go-ahead and the refusal are dropped
    // silently.
    const int b = m_rxQueue.TakeFront();
    if (b < 0) return;
    const uint8_t byte = static_cast<uint8_t>(b);
    if (byte == kGoAhead || byte == kRefused) TraceFrame(true, &byte, 1);
    if (byte == kGoAhead) {
        next = kSendData;
        progress = true;
    } else if (byte == kRefused) {
        End(next, cmcCloneJob::kBadFrame);
    }
}

void cmcCloneDrv::SendData(int& next, bool& progress) {
    next = kSendData;
    progress = false;
    for (int i = 0; i < kFramesPerStep; ++i) {
        // A frame still waiting from an earlier step goes first, the last one of a range too;
        // none is built behind it, so that every block boundary is seen right after the frame
        // that reaches it.
        if (m_frame.Length() == 0 && !BuildNextFrame()) {
            // kSendE5 follows only once the port's output is empty.
            if (m_comm.BytesToSend() == 0) next = kSendE5;
            return;
        }
        // The frame is held while the port's output holds more than four frames of its size.
        // Example: a 100-byte frame waits while more than 400 bytes are queued.
        if (4 * m_frame.Length() < m_comm.BytesToSend()) return;
        Send(m_frame);
        m_frame.Resize(0);
        progress = true;
        // m_address is the next address to send, and a block boundary is where it sits at the
        // phase within a block. Example: with block 128 and phase 32, the frame that brings
        // m_address to 160 is followed by a wait for the go-ahead. The start of a range is never a
        // boundary.
        if (m_blockSize > 0 && m_address != m_ranges[m_range].first &&
            m_address % m_blockSize == m_blockPhase) {
            next = kAwaitGoAhead;
            return;
        }
    }
}

// Builds the frame for the current address into the frame buffer, moving on to the next range
// where one has ended. False when the list is done.
bool cmcCloneDrv::BuildNextFrame() {
    // Skips the ranges already sent, including one that an earlier frame finished exactly.
    while (m_range < m_ranges.size() && m_address > m_ranges[m_range].last) {
        ++m_range;
        if (m_range < m_ranges.size()) m_address = m_ranges[m_range].first;
    }
    if (m_range >= m_ranges.size()) return false;
    // A frame runs at most to the next multiple of kFrameBytes and never past the range's end, so
    // after a range's first frame every frame begins aligned.
    const int32_t n =
        std::min(kFrameBytes - m_address % kFrameBytes, m_ranges[m_range].last - m_address + 1);
    if (m_address + n - 1 > m_lastAddress)
        platform::fatalError("A clone write frame lies beyond the memory (SendData).");
    // Only the job's first data frame gets the first preamble count.
    const int preamble = m_frames == 0 ? m_dataPreambleFirst : m_dataPreambleLater;
    BuildDataFrame(m_job->image, m_address, n, preamble, m_frame);
    ++m_frames;
    m_dataBytes += n;
    m_address += n;
    return true;
}

void cmcCloneDrv::AwaitFinalAnswer(int& next, bool& progress) {
    cmcBuff frame;
    if (!TakeFrame(frame)) {
        next = kAwaitE6;
        progress = false;
        return;
    }
    static constexpr uint8_t kAccepted[] = {kPreamble, kToComputer, kToRadio, kWriteResult, 0x00};
    // Only the exact five bytes FE EF EE E6 00 count as accepted. Any other frame is a rejection,
    // including the one-byte frame TakeFrame gives for an overlong one.
    const bool accepted = frame.Length() == 5 && std::memcmp(frame.Ptr(), kAccepted, 5) == 0;
    End(next, accepted ? cmcCloneJob::kOk : cmcCloneJob::kRejected);
}

// ---- Port work ----

void cmcCloneDrv::Send(const uint8_t* bytes, int32_t count) {
    // Everything sent also goes into the echo queue, which EchoStep checks against what comes
    // back.
    if (count <= 0) return;
    TraceFrame(false, bytes, count);
    m_comm.Write(bytes, count);
    m_echoQueue.Append(bytes, count);
    m_bytesSent += count;
}

void cmcCloneDrv::SendPreamble(int count) {
    if (count <= 0) return;
    cmcBuff fe;
    fe.AppendRepeat(kPreamble, count);
    Send(fe);
}

// Takes everything waiting, chunk by chunk, so that one step sees all that has arrived.
int32_t cmcCloneDrv::ReadPort() {
    int32_t total = 0;
    for (;;) {
        const int32_t n = m_comm.Read(m_chunk, kReadChunk);
        if (n <= 0) break;
        m_rxQueue.Append(m_chunk, n);
        m_bytesReceived += n;
        total += n;
        // A chunk shorter than kReadChunk means the port has nothing more waiting for now.
        if (n < kReadChunk) break;
    }
    return total;
}

bool cmcCloneDrv::ReopenPort(const std::string& settings, int& next, int afterFlush) {
    // The port is reopened with the new settings, and the flush that follows discards whatever
    // arrives around the change.
    m_comm.Close();
    if (!m_comm.Open(m_port, settings)) return false;
    m_flushTick.Start(kFlushWait);
    m_afterFlush = afterFlush;
    next = kFlushInput;
    return true;
}

// The radio may still be sending at the old speed, or the line may ring after the speed change:
// what arrives while the input settles is discarded. The wait is a state of its own, so that the
// message loop runs on meanwhile.
void cmcCloneDrv::FlushInput(int& next, bool& progress) {
    if (m_flushTick.Remaining() > 0) {
        next = kFlushInput;
        progress = false;
        return;
    }
    int32_t left = kFlushMaxBytes;
    while (left > 0) {
        // Discards up to kFlushMaxBytes in chunks, stopping early once nothing is waiting.
        const int32_t n = m_comm.Read(m_chunk, std::min(left, kReadChunk));
        if (n <= 0) break;
        left -= n;
    }
    // ActsAtOnce lets the state that ReopenPort named act in this same step.
    next = m_afterFlush;
}

bool cmcCloneDrv::TakeFrame(cmcBuff& frame) {
    ReadPort();
    bool complete = false;
    // All waiting bytes are consumed; when several frames complete, frame holds the last one.
    while (m_rxQueue.Length() > 0) {
        const uint8_t b = static_cast<uint8_t>(m_rxQueue.TakeFront());
        if (b == kPreamble) {
            m_frame.Resize(0);
            m_frame.Append(b);
        } else if (m_frame.Length() == 0) {
            continue;
        } else if (b == kEnd) {
            TraceFrame(true, m_frame.Ptr(), m_frame.Length());
            frame.Assign(m_frame);
            m_frame.Resize(0);
            complete = true;
        } else {
            m_frame.Append(b);
            // An overlong frame comes back as a single 00 byte, which fails both callers' checks:
            // it is too short for an identity and is not the final answer.
            if (m_frame.Length() > kMaxTakenFrame) {
                m_frame.Resize(0);
                frame.Resize(0);
                frame.Append(uint8_t{0x00});
                complete = true;
            }
        }
    }
    return complete;
}

void cmcCloneDrv::TraceFrame(bool fromRadio, const uint8_t* bytes, int32_t count) {
    if (m_trace) m_trace(fromRadio, bytes, count);
}

// ---- Frame codec ----

void cmcCloneDrv::BuildCommandFrame(uint8_t command, uint16_t number, uint16_t variant,
                                    cmcBuff& out) {
    char text[48];
    // Example: command E0, number 0x2725 and variant 0 give FE FE EE EF E0 27 25 00 00 FD.
    std::snprintf(text, sizeof text, "FEFE EE EF %02X %04X %04X FD", command, number, variant);
    out.ParseHex(text);
}

void cmcCloneDrv::BuildDataFrame(const cmcEeprom& image, int32_t a, int32_t n, int preamble,
                                 cmcBuff& out) {
    // Any of these bounds would break the frame format or leave the image, so each ends the
    // program.
    if (a < 0 || n < 1 || n > 255 || a + n - 1 > kLastFrameAddress ||
        !image.ValidAddress(a + n - 1))
        platform::fatalError("Out of clone frame address (BuildDataFrame).");
    out.AppendRepeat(kPreamble, preamble);
    static constexpr uint8_t kHead[] = {kPreamble, kPreamble, kToRadio, kToComputer, kData};
    out.Append(kHead, 5);
    AppendHex(out, static_cast<uint32_t>(a), 4);
    AppendHex(out, static_cast<uint32_t>(n), 2);
    // The checksum makes address, count, data and checksum sum to 0 modulo 256. Example: a =
    // 0x0100, n = 2 and data 12 34 give 0x01 + 0x00 + 0x02 + 0x12 + 0x34 = 0x49, so the checksum
    // is 0xB7. Sent as ASCII hex, the payload never holds FE or FD.
    uint32_t sum = static_cast<uint32_t>((a & 0xFF) + ((a >> 8) & 0xFF) + n);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t v = image.GetByte(a + i);
        AppendHex(out, v, 2);
        sum += v;
    }
    AppendHex(out, (0x100 - (sum & 0xFF)) & 0xFF, 2);
    out.Append(kEnd);
}

std::string cmcCloneDrv::EndText(bool countFlag, int32_t frames) {
    std::string text = kEndName;
    if (countFlag) {
        char count[4];
        // The count is the number of frames modulo 256 in two hex digits; for example, 300 frames
        // give 2C.
        std::snprintf(count, sizeof count, "%02X", static_cast<unsigned>(frames & 0xFF));
        text += count;
    }
    return text;
}

int cmcCloneDrv::ParseReceivedFrame(const uint8_t* f, int32_t length, Receiver& rx) {
    // A frame that is too short, too long or has the wrong head is bad; E4 marks a data record and
    // E5 the end frame.
    if (length < kMinFrame || length > kMaxFrame) return cmcCloneJob::kBadFrame;
    if (f[0] != kPreamble || f[1] != kToComputer || f[2] != kToRadio) return cmcCloneJob::kBadFrame;
    if (f[3] == kData) return ParseDataRecord(f + 4, length - 4, rx);
    if (f[3] != kEndOfData) return cmcCloneJob::kBadFrame;
    const std::string expected = EndText(rx.countFlag, rx.frames);
    const int32_t nameLength = static_cast<int32_t>(std::strlen(kEndName));
    // An end frame of the wrong length or name is bad; the right name with the wrong count gives
    // kCount.
    if (length - 4 != static_cast<int32_t>(expected.size()) ||
        std::memcmp(f + 4, kEndName, static_cast<size_t>(nameLength)) != 0)
        return cmcCloneJob::kBadFrame;
    if (std::memcmp(f + 4, expected.data(), expected.size()) != 0) return cmcCloneJob::kCount;
    // Without ranges the read cannot be complete; otherwise the received map is checked against
    // them.
    if (!rx.hasRanges) return cmcCloneJob::kMissing;
    return CheckComplete(*rx.receivedMap, rx.imageSize, rx.ranges);
}

int cmcCloneDrv::ParseDataRecord(const uint8_t* text, int32_t length, Receiver& rx) {
    // Characters come in pairs; a record with an odd byte count is taken like any other, its
    // count and checksum decide.
    if (length % 2 != 0) return cmcCloneJob::kBadFrame;
    for (int32_t i = 0; i < length; ++i) {
        if (HexValue(text[i]) < 0) return cmcCloneJob::kBadFrame;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length / 2));
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(HexValue(text[2 * i]) * 16 + HexValue(text[2 * i + 1]));
    // The decoded record holds the address high and low bytes, the count, n data bytes and the
    // checksum, so its size must be n + 4.
    if (bytes.size() < 4) return cmcCloneJob::kBadFrame;
    const int32_t a = (bytes[0] << 8) | bytes[1];
    const int32_t n = bytes[2];
    if (static_cast<int32_t>(bytes.size()) != n + 4) return cmcCloneJob::kBadFrame;
    uint32_t sum = 0;
    for (uint8_t b : bytes) sum += b;
    if ((sum & 0xFF) != 0) return cmcCloneJob::kBadFrame;
    if (a + n > rx.imageSize || (n > 0 && !rx.image->ValidAddress(a + n - 1)))
        return cmcCloneJob::kOutside;
    if (n > 0) rx.image->WriteBlock(a, &bytes[3], n);
    // The map only grows: records may come in any order.
    const int32_t mapBytes = (a + n + 7) / 8;
    // Example: a = 0x0100 and n = 2 set bits 0 and 1 of map byte 32, after the map has grown to 33
    // bytes.
    if (rx.receivedMap->Length() < mapBytes) rx.receivedMap->Resize(mapBytes);
    uint8_t* map = rx.receivedMap->Ptr();
    for (int32_t x = a; x < a + n; ++x)
        map[x / 8] = static_cast<uint8_t>(map[x / 8] | (1u << (x % 8)));
    // Each accepted record counts as one frame, and the end frame's count is compared against this
    // total.
    ++rx.frames;
    rx.dataBytes += n;
    return kFrameData;
}

int cmcCloneDrv::CheckComplete(const cmcBuff& receivedMap, int32_t imageSize,
                               std::span<const cmcCldRange> ranges) {
    const int32_t mapBytes = (imageSize + 7) / 8;
    // A map longer than the image's own (imageSize + 7) / 8 bytes means something arrived beyond
    // the image.
    if (receivedMap.Length() > mapBytes) return cmcCloneJob::kOutside;
    cmcBuff required;
    required.Resize(mapBytes);
    std::memset(required.Ptr(), 0, static_cast<size_t>(mapBytes));
    for (const cmcCldRange& r : ListedRanges(ranges, imageSize)) {
        for (int32_t x = r.first; x <= r.last; ++x)
            required.Ptr()[x / 8] = static_cast<uint8_t>(required.Ptr()[x / 8] | (1u << (x % 8)));
    }
    bool missing = false;
    for (int32_t i = 0; i < mapBytes; ++i) {
        const uint8_t got = i < receivedMap.Length() ? receivedMap.Ptr()[i] : 0;
        const uint8_t want = required.Ptr()[i];
        // A received bit outside the ranges fails at once, while a missing one counts only after
        // the whole map is seen, so kOutside wins over kMissing.
        if (got & ~want) return cmcCloneJob::kOutside;
        if (want & ~got) missing = true;
    }
    return missing ? cmcCloneJob::kMissing : cmcCloneJob::kOk;
}
