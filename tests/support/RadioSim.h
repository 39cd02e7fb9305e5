#pragma once
// The virtual radio for link tests: starts the built radiosim program on a pseudo-terminal,
// with a symbolic link to its device in a private temporary folder, and stops it cleanly.
//
// Include it as "support/RadioSim.h". A test program that uses it must make the simulator
// build first:
//     add_dependencies(<test target> radiosim)
//
// Options are radiosim's own command-line options (radiosim --help), for example
//     RadioSim sim;
//     ASSERT_TRUE(sim.start({"--password", "000042", "--fault", "no-echo:2"}));
//     ScopedEnv port("Q58_COM1", sim.linkPath());   // COM1 is now the virtual radio
// The most used ones:
//     --wire-time            pace bytes at the line speed (off by default, for fast tests)
//     --image FILE           start from a clone file instead of the default memory
//     --channels N           conventional channels of the default memory (3)
//     --password DDDDDD      set a clone password
//     --map-rev N, --variant DDDD, --designation N   identity as reported in E1
//     --write-delay MS       memory-write time before each go-ahead (10)
//     --fault NAME[:N]       no-echo no-answer bad-checksum drop-byte wrong-model short-record
//                            map-rev-4 wrong-count refuse e6-01 garbage slow garble-echo;
//                            always, or the N-th occasion only (see tools/radiosim/FaultPlan.h)
//     --slow-ms MS           delay of a slow answer (1500)
// The fixture always adds --link, --trace and --save with paths in its folder.
#include <chrono>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace testsupport {

class RadioSim {
  public:
    RadioSim();
    ~RadioSim();  // stops a simulator still running
    RadioSim(const RadioSim&) = delete;
    RadioSim& operator=(const RadioSim&) = delete;

    // Starts radiosim (from binDir()) with the options and waits, at most the bound, until its
    // link exists. False, with the simulator's error output in startError(), when it fails.
    bool start(const std::vector<std::string>& options = {},
               std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Stops it with SIGTERM and waits (bounded) for its end; true when it ended normally
    // (exit status 0), which also means the memory was saved to savePath().
    bool stop(std::chrono::milliseconds bound = std::chrono::seconds(10));
    bool running();

    // The symbolic link to the computer's side (use it as the port, e.g. Q58_COM1).
    const std::string& linkPath() const { return m_link; }
    // The pseudo-terminal device the link points at.
    const std::string& devicePath() const { return m_device; }
    // The frame log, one line per frame (see tools/radiosim/SimTrace.h).
    const std::string& tracePath() const { return m_trace; }
    std::string trace() const;
    // The clone file that holds the radio's memory once stop() has returned true.
    const std::string& savePath() const { return m_save; }
    // A file name in the fixture's private folder (for images given with --image).
    std::string file(const std::string& name) const { return m_dir.file(name); }
    std::string startError() const;

  private:
    TempDir m_dir;
    ChildProcess m_process;
    std::string m_link;
    std::string m_device;
    std::string m_trace;
    std::string m_save;
};

}  // namespace testsupport
