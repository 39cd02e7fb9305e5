/*
 * Turns the command-line words into SimOptions. Each word is a flag, a help request or an option
 * that consumes the next word as its value. That value is checked before it is stored in the
 * options or their SimConfig. Parsing stops at the first error, and error then names the option
 * and the value. A later repeat of an option overwrites the earlier one, except --fault, whose
 * values are each added to the fault plan. usage lists the options with their defaults and the
 * fault names from FaultPlan.
 */
#include "tools/radiosim/SimOptions.h"

#include <cstdlib>

#include "tools/radiosim/DefaultMemory.h"

namespace radiosim {

namespace {

// True only for a non-empty string made wholly of characters from set.
bool allOf(const std::string& s, const char* set) {
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

bool number(const std::string& s, long min, long max, long& value) {
    // Only plain decimal digits are accepted, so a sign or a blank is refused. At most nine digits
    // keep strtol within the range of a long; "007" gives 7.
    if (!allOf(s, "0123456789") || s.size() > 9) return false;
    value = std::strtol(s.c_str(), nullptr, 10);
    return value >= min && value <= max;
}

}  // namespace

std::string SimOptions::usage() {
    return "usage: radiosim [--link PATH] [--image FILE] [--save FILE] [options]\n"
           "A virtual RX-Q58LM radio on a pseudo-terminal. Prints the device path and serves\n"
           "until SIGTERM or SIGINT.\n"
           "  --link PATH         make PATH a symbolic link to the device\n"
           "  --image FILE        start from the memory in a clone file\n"
           "  --save FILE         write the memory to a clone file at the end\n"
           "  --trace FILE        log every frame with a millisecond timestamp\n"
           "  --wire-time         pace the bytes at the line speed (10 bit times each)\n"
           "  --channels N        channels of the default memory, all four systems (0-249, 60)\n"
           "  --variant DDDD      model variant, four digits (0000)\n"
           "  --map-rev N         map revision reported in the identification (0-15, 3)\n"
           "  --password DDDDDD   set a clone password (six digits)\n"
           "  --designation N     model designation bit, 0 or 1 (0)\n"
           "  --esn HHHHHHHH      electronic serial number, eight hexadecimal digits\n"
           "  --over-voltage      report the over-voltage flag\n"
           "  --write-delay MS    memory-write time before each go-ahead (10)\n"
           "  --slow-ms MS        delay of a slow answer (1500)\n"
           "  --fault NAME[:N]    commit a fault always, or on its N-th occasion only;\n"
           "                      repeatable. Names: " +
           FaultPlan::names() + "\n";
}

SimOptions::Parse SimOptions::parse(const std::vector<std::string>& args, SimOptions& o,
                                    std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Help is returned as soon as it is met, even when later words are wrong; words before it
        // have already been checked.
        if (a == "--help" || a == "-h") return Parse::Help;
        if (a == "--wire-time") {
            o.wireTime = true;
            continue;
        }
        if (a == "--over-voltage") {
            o.config.overVoltage = true;
            continue;
        }
        // Every remaining option needs a value. A final word without one is reported as needing a
        // value if it starts with "--", otherwise as unknown.
        if (i + 1 >= args.size()) {
            error = a.rfind("--", 0) == 0 ? a + " needs a value" : "unknown argument " + a;
            return Parse::Error;
        }
        const std::string& v = args[++i];
        long n = 0;
        bool ok = true;
        if (a == "--link") {
            o.link = v;
        } else if (a == "--image") {
            o.image = v;
        } else if (a == "--save") {
            o.save = v;
        } else if (a == "--trace") {
            o.trace = v;
        } else if (a == "--channels") {
            ok = number(v, 0, kMaxChannels, n);
            o.channels = int(n);
        } else if (a == "--variant") {
            // Four decimal digits are read as hexadecimal, so "0123" becomes 0x0123, the
            // packed-decimal form the variant is kept in.
            ok = v.size() == 4 && allOf(v, "0123456789");
            if (ok) o.config.variant = uint16_t(std::strtoul(v.c_str(), nullptr, 16));
        } else if (a == "--map-rev") {
            ok = number(v, 0, 15, n);
            o.config.mapRevision = uint8_t(n);
        } else if (a == "--password") {
            ok = v.size() == 6 && allOf(v, "0123456789");
            o.config.passwordSet = ok;
            o.config.password = v;
        } else if (a == "--designation") {
            ok = number(v, 0, 1, n);
            o.config.designation1 = n == 1;
        } else if (a == "--esn") {
            // Only upper-case hexadecimal digits are accepted.
            ok = v.size() == 8 && allOf(v, "0123456789ABCDEF");
            o.config.esn = v;
        } else if (a == "--write-delay") {
            ok = number(v, 0, 60000, n);
            o.config.writeDelayMs = uint32_t(n);
        } else if (a == "--slow-ms") {
            ok = number(v, 0, 60000, n);
            o.config.slowMs = uint32_t(n);
        } else if (a == "--fault") {
            ok = o.config.faults.add(v);
        } else {
            error = "unknown option " + a;
            return Parse::Error;
        }
        if (!ok) {
            error = "bad value for " + a + ": " + v;
            return Parse::Error;
        }
    }
    return Parse::Run;
}

}  // namespace radiosim
