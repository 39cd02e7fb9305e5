/*
 * Runs each clone sequence as a chain: an identify job whose finish callback checks the result and
 * then starts the read or write on the same manager from inside that job's end. CheckIdentity
 * keeps the first 66 record bytes, and the read range, the password test and the layout adaptation
 * all depend on that kept record. After identify ends, each branch calls done once, with cancelled
 * true when the password was declined or the transfer was refused.
 */
#include "clone/link/indCloneSeq.h"

#include <memory>

#include "clone/image/cmcEeprom.h"
#include "clone/image/indDataCheck.h"
#include "clone/link/indCloneMan.h"

namespace {

constexpr int32_t kWriteStart = 0x0100;
constexpr int32_t kEndPointer = 0x0422;
constexpr int32_t kEntry7Pointer = 0x0416;
constexpr int32_t kEntry7 = 0x0414;

int HexDigit(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;  // a character that is no digit counts as 0
}

}  // namespace

indCloneSeq::indCloneSeq(indCloneMan& man) : m_man(man) {
    // Both handlers capture the sequence or rely on it, so it must outlive every job the manager
    // runs with them.
    m_man.SetIdentifyHandler([this](cmcCloneJob& job) { job.result = CheckIdentity(job); });
    m_man.SetReadHandler([](cmcCloneJob& job) { job.result = CheckRead(job.image); });
}

int indCloneSeq::CheckIdentity(const cmcCloneJob& job) {
    // A wrong model, a record shorter than 66 bytes, or a length byte that disagrees with the
    // received length gives kModel and leaves the previously kept record unchanged.
    if (job.modelNumber != kModelNumber) return cmcCloneJob::kModel;
    const int32_t length = job.record.Length();
    if (length < kRecordKept || job.record.Ptr()[kRecordLength] != length)
        return cmcCloneJob::kModel;
    m_record.assign(job.record.Ptr(), job.record.Ptr() + kRecordKept);
    m_variant = job.modelVariant;
    // The record is kept even for a newer layout; only map revisions 0 to 3 return kOk.
    return m_record[kRecordMapRev] >= 4 ? cmcCloneJob::kNewLayout : cmcCloneJob::kOk;
}

int indCloneSeq::CheckRead(const cmcEeprom& image) {
    // The strict check comes first, so an image that is both bad and newer reports kDataCheck.
    if (indDataCheck::Bad(image, true)) return cmcCloneJob::kDataCheck;
    if (indDataCheck::Newer(image)) return cmcCloneJob::kNewer;
    return cmcCloneJob::kOk;
}

int32_t indCloneSeq::ReadEnd(const std::vector<uint8_t>& record) {
    if (record.size() < static_cast<size_t>(kRecordKept) || record[kRecordMapRev] == 0)
        return kLastAddress;
    int32_t last = 0;
    // The four digits are read most significant first; for example, "1A37" gives 0x1A37, which
    // rounds down to 0x1A30, and adding 15 gives 0x1A3F.
    for (int i = 0; i < 4; ++i) last = last * 16 + HexDigit(record[kRecordLastAddress + i]);
    return (last / 16) * 16 + 15;
}

int32_t indCloneSeq::WriteEnd(const cmcEeprom& image) {
    return indDataCheck::WriteEnd(image);
}

std::vector<cmcCldRange> indCloneSeq::ReadRanges() const {
    return {{0, ReadEnd(m_record)}, {1, 0}};
}

std::vector<cmcCldRange> indCloneSeq::WriteRanges(const cmcEeprom& image, bool makerMode) {
    return {{makerMode ? 0 : kWriteStart, WriteEnd(image)}, {1, 0}};
}

void indCloneSeq::AdaptToOldestLayout(cmcEeprom& image) {
    image.SetByte(indDataCheck::kMapRev, 0);
    // The copy must come before the zeroing, because entry 7 (0x0414 to 0x0417) contains the
    // pointer bytes at 0x0416 and 0x0417.
    image.SetByte(kEndPointer, image.GetByte(kEntry7Pointer));
    image.SetByte(kEndPointer + 1, image.GetByte(kEntry7Pointer + 1));
    for (int32_t a = kEntry7; a < kEntry7 + 4; ++a) image.SetByte(a, 0);
}

bool indCloneSeq::StartIdentify(Done done) {
    if (m_man.Busy()) return false;
    m_man.SetModel(kModelNumber, kModelVariant);
    return m_man.StartIdentify([done](cmcCloneJob& job) {
        if (done) done(job, false);
    });
}

bool indCloneSeq::StartRead(int32_t imageSize, AskPassword askPassword, Done done) {
    if (m_man.Busy()) return false;
    m_man.SetModel(kModelNumber, kModelVariant);
    return m_man.StartIdentify([this, imageSize, askPassword, done](cmcCloneJob& id) {
        if (id.result != cmcCloneJob::kOk) {
            if (done) done(id, false);
            return;
        }
        // A transceiver with a password needs askPassword to exist and return true; otherwise the
        // identify job ends the sequence as cancelled.
        if (PasswordSet() && (!askPassword || !askPassword())) {
            if (done) done(id, true);
            return;
        }
        m_ranges = ReadRanges();
        m_man.SetJobImageSize(imageSize);
        // The span points into the member m_ranges, which outlives this callback.
        const bool started = m_man.StartRead(m_ranges, [done](cmcCloneJob& job) {
            if (done) done(job, false);
        });
        if (!started && done) done(id, true);
    });
}

bool indCloneSeq::StartWrite(const cmcEeprom& image, bool makerMode, Prepare prepare, Done done) {
    if (m_man.Busy()) return false;
    // The image to write is taken now: the caller's image may change while identifying.
    auto copy = std::make_shared<cmcEeprom>();
    copy->Assign(image);
    m_man.SetModel(kModelNumber, kModelVariant);
    return m_man.StartIdentify([this, copy, makerMode, prepare, done](cmcCloneJob& id) {
        if (id.result != cmcCloneJob::kOk || m_man.Busy()) {
            if (done) done(id, false);
            return;
        }
        m_man.SetJobImageSize(copy->Size());
        if (prepare) prepare(*copy);
        // Adaptation uses the record that was just kept and runs after prepare, so WriteRanges and
        // WriteFits see the adapted end pointer.
        if (MapRevision() == 0) AdaptToOldestLayout(*copy);
        m_ranges = WriteRanges(*copy, makerMode);
        // The end pointer that the oldest layout takes from directory entry 7 was never checked
        // with the file: a write that would leave the memory does not start.
        if (!indDataCheck::WriteFits(*copy)) {
            // The range error is reported here because no job ran whose end would show it.
            id.result = cmcCloneJob::kWriteRange;
            if (m_man.ShowsMessages()) m_man.ReportError(id.result);
            if (done) done(id, false);
            return;
        }
        const bool started = m_man.StartWrite(*copy, m_ranges, [done](cmcCloneJob& job) {
            if (done) done(job, false);
        });
        if (!started && done) done(id, true);
    });
}
