/*
 * Drives the link driver one frame at a time from the poll tick. While the driver is running, task
 * decides nothing. Once it has finished, task picks the next action from the operation and the
 * step, advances the step and runs the action. Every send first clears both error codes and opens
 * the port, so the next decision sees only that frame's outcome. A failure closes the port and has
 * the host show the message. Success and failure both end in Standby, and holdTimer releases the
 * port after the hold.
 */
#include "adjust/link/clsCmcCld3Sequence.h"

#include "adjust/link/Common.h"
#include "adjust/link/clsCmcRadio.h"
#include "adjust/link/frmCom.h"

namespace {

// Byte of the identification frame that carries the transceiver's revision, and the lowest
// revision supported, both as the frame and the check count them.
constexpr size_t kRevisionByte = 42;
// The revision byte's text from Common::ByteToHex2 is compared with this as a string, character by
// character, not as a number.
constexpr const char* kMinRevision = "03";

}  // namespace

clsCmcCld3Sequence::clsCmcCld3Sequence(frmCom& com, clsCmcRadio& radio)
    : m_com(com), m_radio(radio) {}

void clsCmcCld3Sequence::easyReset(int16_t portNo) {
    Reset();
    m_comPortNo = portNo;
}

// Clearing m_e8AnsRequired here means a send without answer never inherits the flag from an
// earlier request; easySendE8ReqAnswer sets it again after this call.
void clsCmcCld3Sequence::setOperation(int16_t op) {
    m_operation = op;
    m_e8AnsRequired = false;
}

void clsCmcCld3Sequence::easyCloneRead() {
    setOperation(kOpRead);
    start();
}

void clsCmcCld3Sequence::easySendE8NoAnswer(const std::string& spE8) {
    setOperation(kOpAdjust);
    m_e8HexStrToSend = spE8;
    start();
}

void clsCmcCld3Sequence::easySendE8ReqAnswer(const std::string& spE8) {
    setOperation(kOpAdjust);
    m_e8HexStrToSend = spE8;
    m_e8AnsRequired = true;
    start();
}

void clsCmcCld3Sequence::start() {
    m_step = 0;
    task();
}

void clsCmcCld3Sequence::Reset() {
    m_com.cld3D.Reset();
    m_com.Reset();
    Standby();
}

void clsCmcCld3Sequence::Standby() {
    m_operation = kOpNone;
    m_step = 0;
    m_e8HexStrToSend.clear();
}

void clsCmcCld3Sequence::setcomHoldReload(uint32_t ms) {
    m_comHoldReload = ms;
    m_hold.setCounter(ms);
}

const std::vector<uint8_t>& clsCmcCld3Sequence::ansInfo() const {
    return m_com.cld3D.ansInfo();
}

std::string clsCmcCld3Sequence::ansNameM() const {
    const auto& a = ansInfo();
    return a.size() >= 5 ? Common::BytesToHexText({a[3], a[4]}) : std::string();
}

std::string clsCmcCld3Sequence::ansNameS() const {
    const auto& a = ansInfo();
    return a.size() >= 7 ? Common::BytesToHexText({a[5], a[6]}) : std::string();
}

void clsCmcCld3Sequence::task() {
    const bool operationSet = m_operation != kOpNone;
    // The step only advances after the driver has finished or failed its exchange, so each
    // decision sees the outcome of the frame that the previous step sent.
    if (operationSet && !m_com.cld3D.Running()) {
        const int16_t lastError = m_com.cld3D.lastError();
        Action action = Action::None;
        switch (m_operation) {
            case kOpRead:
                action = decideRead(lastError);
                break;
            case kOpAdjust:
                action = m_step == 0 ? Action::Adjust
                                     : (lastError != 0 ? Action::ErrorEnd : Action::Done);
                break;
            default:
                break;
        }
        // An error end runs its message first and then Done, so the operation is cleared and
        // m_step is back at 0 within the same tick.
        if (action == Action::ErrorEnd) {
            run(Action::ErrorEnd);
            action = Action::Done;
        }
        ++m_step;
        run(action);
    }
    holdTimer(operationSet);
}

// The read steps, counted as m_step was before task advanced it, are: 0 sends E0; 1 checks the
// identification; 2 idles one tick; 3 sends E2; 4 waits out the read; 5 commits the image. A link
// error at steps 1 to 3 records kErrLink, while at step 4 or later it ends the read with m_error
// unchanged.
clsCmcCld3Sequence::Action clsCmcCld3Sequence::decideRead(int16_t lastError) {
    switch (m_step) {
        case 0:
            return Action::Identify;
        case 1:
            if (lastError != 0)
                m_error = kErrLink;
            else
                checkIdentity();
            return m_error != 0 ? Action::ErrorEnd : Action::None;
        case 2:
            if (lastError != 0) m_error = kErrLink;
            return m_error != 0 ? Action::ErrorEnd : Action::None;
        case 3:
            if (lastError != 0) m_error = kErrLink;
            return m_error != 0 ? Action::ErrorEnd : Action::ReadImage;
        case 4:
            return lastError != 0 ? Action::ErrorEnd : Action::None;
        default:
            break;
    }
    if (lastError != 0) return Action::ErrorEnd;
    // The read has succeeded and passed its checks: the image is the transceiver's now.
    m_radio.eepImage() = m_scratch;
    return Action::Done;
}

// All three checks run even after one fails, so m_error holds the last failing one. The S name is
// stored whenever the host accepts it, and without a host the S check always fails.
void clsCmcCld3Sequence::checkIdentity() {
    const auto& info = ansInfo();
    if (ansNameM() != m_radio.radioNameM()) m_error = kErrNameM;
    const uint8_t revision = info.size() > kRevisionByte ? info[kRevisionByte] : 0;
    if (Common::ByteToHex2(revision) < kMinRevision) m_error = kErrRevision;
    const std::string nameS = ansNameS();
    if (m_host && m_host->RigOpFunc_CheckSubNameLegal(nameS))
        m_radio.setradionameS(nameS);
    else
        m_error = kErrNameS;
}

void clsCmcCld3Sequence::ClearSequenceError() {
    m_com.cld3D.setlastError(0);
    m_error = 0;
    m_com.setcomPortNum(m_comPortNo);
    m_com.setcomOpen(true);
}

void clsCmcCld3Sequence::run(Action a) {
    clsCmcCld3Drv& drv = m_com.cld3D;
    switch (a) {
        case Action::None:
            break;
        case Action::Identify:
            ClearSequenceError();
            drv.setworkMode(clsCmcCld3Drv::kIdentify);
            drv.Send(Common::HexTextToBytes("E0" + m_radio.radioNameM() + "0000"));
            break;
        case Action::ReadImage:
            ClearSequenceError();
            drv.setworkMode(clsCmcCld3Drv::kRead);
            // The scratch starts as a copy of the radio's image, so addresses that no E4h frame
            // covers keep their values. The radio's image itself stays untouched until decideRead
            // commits a whole successful read.
            m_scratch = m_radio.eepImage();
            drv.setmyEep(&m_scratch);
            drv.Send(Common::HexTextToBytes("E2" + m_radio.radioNameM() + m_radio.radionameS()));
            break;
        case Action::Adjust:
            ClearSequenceError();
            drv.setworkMode(clsCmcCld3Drv::kAdjust);
            drv.setwaitAnswer(m_e8AnsRequired);
            drv.setretryCount(2);
            drv.Send(Common::HexTextToBytes("E8" + m_radio.radioNameM() + m_radio.radionameS() +
                                            m_e8HexStrToSend));
            break;
        case Action::ErrorEnd:
            m_com.setcomOpen(false);
            if (m_host) m_host->MsgBoxCloneErr(*this);
            break;
        case Action::Done:
            m_step = 0;
            Standby();
            break;
    }
}

// The hold is reloaded on every tick while an operation is set, so it only starts over from its
// full length after the last operation ends; with a reload of 0 the port is never released here.
void clsCmcCld3Sequence::holdTimer(bool operationSet) {
    if (operationSet) {
        m_hold.setCounter(m_comHoldReload);
    } else if (m_comHoldReload > 0 && m_hold.counter() == 0 && m_com.comOpen()) {
        Reset();
    }
}
