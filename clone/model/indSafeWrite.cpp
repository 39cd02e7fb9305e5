/*
 * SaveBackup makes the folder, picks a file name from the ESN and the local time, writes the whole
 * memory as a clone file, then prunes the ESN's oldest backups. It calls Backups twice: once to
 * find names already taken within the second, and once after the write to prune. FirstMismatch is
 * the separate byte check after a write.
 */
#include "clone/model/indSafeWrite.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "clone/image/indDocFile.h"

namespace safewrite {

namespace fs = std::filesystem;

std::string BackupFolder() {
    std::string base;
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored; with HOME unset or empty the folder is relative to the
    // working directory.
    if (data && data[0] == '/') {
        base = data;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home && *home ? home : ".") + "/.local/share";
    }
    return base + "/Vexa/PG-Q58LM/backups";
}

std::string EsnName(const std::string& esn) {
    std::string out;
    // Works byte by byte: "A1-2" becomes "A1_2", and a multi-byte character gives one "_" per
    // byte.
    for (char c : esn) {
        const bool keep =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        out += keep ? c : '_';
    }
    return out.empty() ? "unknown" : out;
}

std::string EsnOf(const std::vector<uint8_t>& record) {
    std::string esn;
    // Zero bytes are skipped rather than ending the text. Only trailing blanks are trimmed, and a
    // record shorter than 44 bytes gives fewer characters.
    for (size_t i = 36; i < 44 && i < record.size(); ++i)
        if (record[i] != 0) esn += char(record[i]);
    while (!esn.empty() && esn.back() == ' ') esn.pop_back();
    return esn;
}

std::vector<std::string> Backups(const std::string& folder, const std::string& esn) {
    std::vector<std::string> out;
    const std::string prefix = EsnName(esn) + "_";
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && name.size() > 4 &&
            name.compare(name.size() - 4, 4, ".icf") == 0 && entry.is_regular_file(ec))
            out.push_back(entry.path().string());
    }
    // By time stamp, then by the "-n" of names taken within one second.
    auto key = [&prefix](const std::string& p) {
        const std::string name = fs::path(p).stem().string().substr(prefix.size());
        // The name after the prefix is "YYYYMMDD-HHMMSS" with an optional "-n". The search starts
        // at 9, past the stamp's own dash at 8. A bare name counts as n 1, so it sorts before its
        // "-2". The fixed-width stamp sorts as text in time order.
        const size_t dash = name.find('-', 9);
        const long n = dash == std::string::npos ? 1 : std::atol(name.c_str() + dash + 1);
        return std::make_pair(name.substr(0, dash), n);
    };
    std::sort(out.begin(), out.end(),
              [&key](const std::string& a, const std::string& b) { return key(a) < key(b); });
    return out;
}

bool SaveBackup(const std::string& folder, const std::string& esn, const cmcEeprom& memory,
                std::string& path, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "The folder " + folder + " cannot be made: " + ec.message() + ".";
        return false;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::string stem = folder + "/" + EsnName(esn) + "_" + stamp;
    // Within one second the names count on from the highest taken (not the first free one,
    // which a pruned older backup may have left), so that they keep their order.
    path = stem + ".icf";
    // A bare stem counts as 1: with the stem and stem-3 taken, the new file gets "-4".
    long highest = 0;
    const std::string prefix = stem.substr(folder.size() + 1);
    for (const std::string& p : Backups(folder, esn)) {
        const std::string name = fs::path(p).stem().string();
        if (name == prefix) highest = std::max(highest, 1L);
        if (name.rfind(prefix + "-", 0) == 0)
            highest = std::max(highest, std::atol(name.c_str() + prefix.size() + 1));
    }
    if (highest > 0) path = stem + "-" + std::to_string(highest + 1) + ".icf";

    // The whole memory as one range, ended by {1, 0}, whose last is below its first.
    const cmcCldRange ranges[] = {{0, indDocFile::kLastAddress}, {1, 0}};
    cmcCldFile file;
    file.SetImage(const_cast<cmcEeprom*>(&memory));
    file.SetModelNumber(indDocFile::kModelNumber);
    file.SetModelVariant(indDocFile::kModelVariant);
    file.SetComment(indDocFile::Comment(memory));
    file.SetMapRev(indDocFile::kMapRev);
    file.SetQuiet(true);
    if (file.Write(path, ranges) != cmcCldFile::kOk) {
        error = path + ": " + file.WriteError() + ".";
        return false;
    }
    // Only the newest backups of this radio stay; a failed removal leaves an extra file.
    std::vector<std::string> all = Backups(folder, esn);
    // Backups sorts oldest first and counts the new file: with 53 files the first 3 are removed.
    for (size_t i = 0; i + kKeep < all.size(); ++i) fs::remove(all[i], ec);
    return true;
}

int32_t FirstMismatch(const cmcEeprom& written, const cmcEeprom& readBack,
                      const std::vector<uint8_t>& receivedMap,
                      const std::vector<cmcCldRange>& ranges) {
    for (const cmcCldRange& r : ranges) {
        // The terminating pair ends the scan; ranges after it are ignored.
        if (r.last < r.first) break;
        for (int32_t a = r.first; a <= r.last; ++a) {
            const size_t byte = size_t(a) / 8;
            // Address 10 is bit 2 of receivedMap byte 1; a map too short counts as not received.
            const bool received = byte < receivedMap.size() && (receivedMap[byte] >> (a % 8)) & 1;
            if (!received || !readBack.ValidAddress(a) || !written.ValidAddress(a) ||
                readBack.GetByte(a) != written.GetByte(a))
                return a;
        }
    }
    return -1;
}

}  // namespace safewrite
