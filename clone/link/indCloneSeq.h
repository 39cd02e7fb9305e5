#pragma once
// The model's clone sequences, without windows: identify, then read or write, with the checks
// on the transceiver's answers. The editor and the command-line tool both run them; what needs
// a window (the clone password dialog, packing the document) comes in as a callback.
//
// Identification record (the E1 payload after model number and variant), as far as it is read:
//
//   byte 0       record length; must equal the length received (and be at least 66)
//   byte 35      map revision of the transceiver's memory layout: 0 oldest; 4 or more refused
//   byte 48      option bits: 0x20 a clone password is set; 0x01 second model designation
//   bytes 50-53  last used memory address, four ASCII hexadecimal digits
//
// Read range: 0x0000 to 0x7FDF for map revision 0; otherwise 0x0000 to the last used address
// rounded down to 16 bytes, plus 15.
// Write range: 0x0100 (maker mode 0x0000) to 128 x ((U + 0x220) div 128) + 0x5F, U being the
// end pointer at 0x0422-0x0423. A write whose range would leave the memory (0x0000-0x7FDF) ends
// with result 18 before any data is sent.
#include <cstdint>
#include <functional>
#include <vector>

#include "clone/image/cmcCldFile.h"
#include "clone/link/cmcCloneJob.h"

class indCloneMan;
class cmcEeprom;

class indCloneSeq {
  public:
    static constexpr uint16_t kModelNumber = 0x2725;  // 10021
    static constexpr uint16_t kModelVariant = 0;
    static constexpr int32_t kLastAddress = 0x7FDF;
    static constexpr int32_t kImageSize = 3385430;  // transceiver memory plus working area
    static constexpr int32_t kRecordKept = 66;
    static constexpr int kRecordLength = 0;
    static constexpr int kRecordMapRev = 35;
    static constexpr int kRecordOptions = 48;
    static constexpr int kRecordLastAddress = 50;
    static constexpr uint8_t kOptionPassword = 0x20;
    static constexpr uint8_t kOptionDesignation = 0x01;

    // Called when an identify job has found a transceiver with a clone password: true to go on
    // (the password setting then holds the password to send).
    using AskPassword = std::function<bool()>;
    // Prepares the image to write (the editor packs its working area here).
    using Prepare = std::function<void(cmcEeprom& image)>;
    // The end of a sequence: the last job (identify or transfer); cancelled when the user
    // declined the password.
    using Done = std::function<void(cmcCloneJob& job, bool cancelled)>;

    // Installs the model's identify and read handlers on the manager.
    explicit indCloneSeq(indCloneMan& man);

    // Identify, then read ranges 0 to the read end into a job image of imageSize bytes.
    bool StartRead(int32_t imageSize, AskPassword askPassword, Done done);
    // Identify, then write a copy of image (prepared) over the write range. The image itself
    // is not changed.
    bool StartWrite(const cmcEeprom& image, bool makerMode, Prepare prepare, Done done);
    // Identify only.
    bool StartIdentify(Done done);

    // The identify handler: 0, 11 (wrong model, bad record) or 14 (newer layout). On 0 and 14
    // the record's first 66 bytes and the model variant are kept.
    int CheckIdentity(const cmcCloneJob& job);
    // The read handler: 15 when the strict data check fails, 16 for newer data, else 0.
    static int CheckRead(const cmcEeprom& image);

    bool HasRecord() const { return !m_record.empty(); }
    const std::vector<uint8_t>& Record() const { return m_record; }
    uint16_t Variant() const { return m_variant; }
    int MapRevision() const { return HasRecord() ? m_record[kRecordMapRev] : 0; }
    bool PasswordSet() const { return HasRecord() && (m_record[kRecordOptions] & kOptionPassword); }
    int Designation() const {
        return HasRecord() && (m_record[kRecordOptions] & kOptionDesignation);
    }

    // The last address a read covers, from a kept record.
    static int32_t ReadEnd(const std::vector<uint8_t>& record);
    // The last address a write covers.
    static int32_t WriteEnd(const cmcEeprom& image);
    // The range lists (ended by the pair (1, 0)).
    std::vector<cmcCldRange> ReadRanges() const;
    static std::vector<cmcCldRange> WriteRanges(const cmcEeprom& image, bool makerMode);
    // Adapts an image to the oldest memory layout (map revision 0) before writing it.
    static void AdaptToOldestLayout(cmcEeprom& image);

  private:
    indCloneMan& m_man;
    std::vector<uint8_t> m_record;
    uint16_t m_variant = 0;
    std::vector<cmcCldRange> m_ranges;
};
