/*
 * Turns the command line into CliOptions and the cloning program's stored settings into
 * CliSettings, then merges them. ParseOptions takes flags in any order, collects the rest as
 * positional arguments, and checks the command and its argument count; --append is accepted only
 * with import-csv. ReadSettings uses the stored clone values only when a marker value, a current
 * directory and every key of kRequired are present, and otherwise keeps the defaults. The
 * safe-write steps and the port map are read either way. JobSettings lays the options over the
 * stored values.
 */
#include "clone/cli/CliOptions.h"

#include <algorithm>

#include "platform/SettingsStore.h"

namespace q58cli {

namespace {

// Empty strings fail, so an empty value is refused rather than read as 0.
bool AllDigits(const std::string& s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Values the cloning program requires for its settings to count as stored; one missing gives
// the defaults for all of them.
const char* const kRequired[][2] = {
    {"Global", "ComPort"},
    {"Global", "ComSpeedHigh"},
    {"Global", "ClonePwd"},
    {"View Option", "FontSize Percentage"},
    {"View Option", "Toolbar Visible"},
    {"Window Position", "Left"},
    {"Window Position", "Top"},
    {"Window Position", "Width"},
    {"Window Position", "Height"},
    {"Window Position", "SplitterV"},
    {"Setup", "ModelType"},
};
// Compared with the stored Global/BBT integer; a different or absent value makes the stored clone
// settings count as missing.
constexpr int kMarker = 753951;

}  // namespace

// The exit statuses listed here match the kExit constants of the header.
std::string Usage() {
    return "usage: q58clone COMMAND [options]\n"
           "Clones RX-Q58LM transceivers from the command line.\n"
           "\n"
           "Commands:\n"
           "  ports             list the serial devices with their COM numbers\n"
           "  info              identify the transceiver and show its identification record\n"
           "  read -o FILE      read the transceiver into a clone file\n"
           "  write FILE        open a clone file as the editor does and write it into the\n"
           "                    transceiver\n"
           "  check FILE        open a clone file as the editor does (checks, expand, normalise)\n"
           "  channels FILE     list the channels of all four systems, tab-separated\n"
           "  normalize IN OUT  open a clone file and save it as the editor does\n"
           "  diff A B          list every field in which two clone files differ (sheet,\n"
           "                    caption, value in A, value in B; tab-separated), then the\n"
           "                    differing memory that no field shows, as address ranges;\n"
           "                    exit status 0 when equal, 1 when different,\n"
           "                    2 when a file cannot be opened\n"
           "  selftest          test the cable and the port: a pattern at 9600 and at 38400\n"
           "                    baud, its echo compared (no radio needed)\n"
           "  export-csv FILE OUT.csv\n"
           "                    write the conventional channels as comma-separated text\n"
           "  import-csv FILE IN.csv OUT [--append]\n"
           "                    take the conventional channels of IN.csv into FILE (in place of\n"
           "                    its own, or behind them with --append) and save it as OUT\n"
           "\n"
           "Options (defaults from the cloning program's settings):\n"
           "  --port N          use COM N\n"
           "  --high-speed      transfer at 38400 baud\n"
           "  --password NNNNNN clone password to send when reading\n"
           "  --maker           write from address 0x0000 (maker mode)\n"
           "  --yes             write without asking\n"
           "  --no-backup       write without first reading the transceiver into a backup\n"
           "  --no-verify       write without reading the written range back\n"
           "  --trace FILE      log every frame both ways with a timestamp\n"
           "\n"
           "Exit status: 0 on success, else the result code of the clone job or clone file\n"
           "(64 for a usage error, 65 when the warning check list finds errors, 66 when an\n"
           "input file cannot be read, 69 when cancelled, 73 when the output file could not be\n"
           "written, 74 when the data does not fit the radio's memory, 75 when the written\n"
           "memory did not read back as written, 76 for a garbled echo in the self-test, 77\n"
           "when rows of a channel file were refused).\n";
}

bool ParseOptions(const std::vector<std::string>& args, CliOptions& o, std::string& error) {
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument as the option's value and advances i past it; with no
        // argument left it sets error and fails.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--high-speed") {
            o.highSpeed = true;
        } else if (a == "--maker") {
            o.maker = true;
        } else if (a == "--append") {
            o.append = true;
        } else if (a == "--yes" || a == "-y") {
            o.yes = true;
        } else if (a == "--no-backup") {
            o.noBackup = true;
        } else if (a == "--no-verify") {
            o.noVerify = true;
        } else if (a == "--port") {
            if (!value(v)) return false;
            // Allowing at most three digits keeps std::stoi from overflowing before the 1 to 256
            // range test; "007" passes as 7.
            if (!AllDigits(v) || v.size() > 3 || std::stoi(v) < 1 || std::stoi(v) > 256) {
                error = "--port takes a number from 1 to 256";
                return false;
            }
            o.port = std::stoi(v);
        } else if (a == "--password") {
            if (!value(v)) return false;
            // Six digits at most keep the value within 0 to 999999, and leading zeros vanish, so
            // "000123" is stored as 123.
            if (!AllDigits(v) || v.size() > 6) {
                error = "--password takes up to six digits";
                return false;
            }
            o.password = std::stoi(v);
        } else if (a == "--trace") {
            if (!value(o.trace)) return false;
        } else if (a == "-o" || a == "--output") {
            if (!value(o.output)) return false;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) {
        error = "no command given";
        return false;
    }
    // The first positional argument is the command wherever it stands, so options may come before
    // or after it.
    o.command = positional[0];
    const bool takesFile = o.command == "write" || o.command == "check" || o.command == "channels";
    const bool takesTwo =
        o.command == "normalize" || o.command == "diff" || o.command == "export-csv";
    // import-csv is handled before the --append test because it is the only command that allows
    // --append.
    if (o.command == "import-csv") {
        if (positional.size() != 4) {
            error = "import-csv needs FILE, IN.csv and OUT";
            return false;
        }
        o.file = positional[1];
        o.input = positional[2];
        o.output = positional[3];
        return true;
    }
    if (o.append) {
        error = "--append belongs to import-csv";
        return false;
    }
    const bool known = takesFile || takesTwo || o.command == "ports" || o.command == "info" ||
                       o.command == "read" || o.command == "selftest";
    if (!known) {
        error = "unknown command " + o.command;
        return false;
    }
    if (takesTwo) {
        if (positional.size() != 3) {
            error = o.command == "diff"        ? "diff needs A and B"
                    : o.command == "normalize" ? "normalize needs IN and OUT"
                                               : o.command + " needs FILE and OUT.csv";
            return false;
        }
        o.file = positional[1];
        // diff keeps B in other; normalize and export-csv put their second file in output,
        // replacing any -o value.
        if (o.command == "diff")
            o.other = positional[2];
        else
            o.output = positional[2];
        return true;
    }
    // ports, info, read and selftest take nothing after the command; write, check and channels
    // take exactly one file.
    if (positional.size() != (takesFile ? 2u : 1u)) {
        error = takesFile ? o.command + " needs one FILE" : o.command + " takes no FILE";
        return false;
    }
    if (takesFile) o.file = positional[1];
    // read takes its output file only through -o.
    if (o.command == "read" && o.output.empty()) {
        error = "read needs -o FILE";
        return false;
    }
    return true;
}

CliSettings ReadSettings() {
    CliSettings s;
    const platform::SettingsStore store("Vexa", "PG-Q58LM", true);
    // The clone values are taken all together or not at all: one missing required key keeps every
    // default.
    bool complete = store.readInt("Global", "BBT") == kMarker &&
                    store.readString("Global", "Current Directory").has_value();
    for (const auto& key : kRequired) complete = complete && store.readInt(key[0], key[1]);
    if (complete) {
        // Stored values are clamped: a port of 0 becomes 1, a speed of 5 counts as high, and a
        // password above 999999 becomes 999999.
        s.clone.comPort = std::clamp(*store.readInt("Global", "ComPort"), 1, 256);
        s.clone.highSpeed = std::clamp(*store.readInt("Global", "ComSpeedHigh"), 0, 1) == 1;
        s.clone.clonePwd = std::clamp(*store.readInt("Global", "ClonePwd"), 0, 999999);
    }
    // The safe write's steps are on unless switched off (0).
    s.safeWrite.backup = store.readInt("Safe Write", "Backup").value_or(1) != 0;
    s.safeWrite.changes = store.readInt("Safe Write", "Changes").value_or(1) != 0;
    s.safeWrite.verify = store.readInt("Safe Write", "Verify").value_or(1) != 0;
    // Port map entries are read for COM1 to COM256, and empty paths are left out of the map.
    for (int n = 1; n <= 256; ++n) {
        const auto path = store.readString("Port Map", "COM" + std::to_string(n));
        if (path && !path->empty()) s.portMap[n] = *path;
    }
    return s;
}

indCloneSettings JobSettings(const CliOptions& o, const CliSettings& settings) {
    indCloneSettings s = settings.clone;
    // Options that were given override the stored values; absent ones leave them as stored.
    if (o.port) s.comPort = *o.port;
    // --high-speed can only switch high speed on; a stored high-speed setting cannot be turned off
    // from the command line.
    if (o.highSpeed) s.highSpeed = true;
    if (o.password) s.clonePwd = *o.password;
    return s;
}

}  // namespace q58cli
