// q58clone info: identifies the transceiver and shows its identification record.
#include <cstdio>
#include <string>

#include "clone/cli/CliLink.h"
#include "clone/cli/Commands.h"

namespace q58cli {

namespace {

// Takes length bytes from position at. Bytes outside 0x20..0x7E become spaces, and trailing spaces
// are trimmed. A record that ends early gives fewer characters: at 50 with length 4 on a 52-byte
// record reads two bytes.
std::string Text(const std::vector<uint8_t>& r, size_t at, size_t length) {
    std::string s;
    for (size_t i = at; i < at + length && i < r.size(); ++i)
        s += (r[i] >= 0x20 && r[i] <= 0x7E) ? static_cast<char>(r[i]) : ' ';
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Reads fields at fixed positions in the identification record. Byte 1 is split into nibbles, so
// 0x23 shows as firmware revision 2.3. Byte 49 shows only its lowest bit.
void PrintRecord(const indCloneSeq& seq, const std::string& port) {
    const std::vector<uint8_t>& r = seq.Record();
    std::printf("Port:               %s\n", port.c_str());
    std::printf("Model:              %04X, variant %04X\n", indCloneSeq::kModelNumber,
                seq.Variant());
    std::printf("Record length:      %d\n", r[0]);
    std::printf("Firmware revision:  %d.%d\n", r[1] >> 4, r[1] & 0x0F);
    std::printf("Comment:            %s / %s\n", Text(r, 2, 16).c_str(), Text(r, 18, 16).c_str());
    std::printf("Fitted options:     0x%02X\n", r[34]);
    std::printf("Map revision:       %d\n", r[indCloneSeq::kRecordMapRev]);
    std::printf("ESN:                %s\n", Text(r, 36, 8).c_str());
    std::printf("Memory checksum:    $%s\n", Text(r, 44, 4).c_str());
    std::printf("Clone password:     %s\n", seq.PasswordSet() ? "set" : "none");
    std::printf("Model designation:  %d\n", seq.Designation());
    std::printf("Over-voltage flag:  %s\n", (r[49] & 0x01) ? "set" : "clear");
    std::printf("Last used address:  0x%s\n", Text(r, 50, 4).c_str());
    std::printf("PLL reference:      %s Hz\n", Text(r, 54, 8).c_str());
    std::printf("Read range:         0x0000-0x%04X\n", indCloneSeq::ReadEnd(r));
}

}  // namespace

int RunInfo(const CliOptions& options, const CliSettings& settings) {
    CliLink link(options, settings);
    if (!link.Ready()) return kExitUsage;
    // The record is printed inside the completion callback, and then FinishJob ends the job with
    // its result. RunInfo returns what link.Run returns.
    link.Seq().StartIdentify([&link](cmcCloneJob& job, bool) {
        // A newer memory layout is reported, and the record is still worth showing.
        if (job.result == cmcCloneJob::kOk || job.result == cmcCloneJob::kNewLayout)
            PrintRecord(link.Seq(), link.PortLabel());
        link.FinishJob(job);
    });
    return link.Run();
}

}  // namespace q58cli
