// radiosim: a virtual RX-Q58LM radio on a pseudo-terminal (usage: radiosim --help).
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

#include "tools/radiosim/DefaultMemory.h"
#include "tools/radiosim/SimImageFile.h"
#include "tools/radiosim/SimOptions.h"
#include "tools/radiosim/SimServer.h"

namespace {

// Set only by onSignal; serve checks it between waits.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int) {
    g_stop = 1;
}

// Blocks SIGTERM and SIGINT outside the server's wait, and makes them set the stop flag.
void catchSignals() {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    sigset_t block;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    sigprocmask(SIG_BLOCK, &block, nullptr);
}

// Points the link at the device; an existing symbolic link is replaced, any other file is not.
bool makeLink(const std::string& link, const std::string& target) {
    char old[4096];
    // readlink succeeds only on a symbolic link, so a regular file at the path stays and symlink
    // then fails.
    if (readlink(link.c_str(), old, sizeof old) >= 0) unlink(link.c_str());
    if (symlink(target.c_str(), link.c_str()) == 0) return true;
    std::perror(("radiosim: cannot create the link " + link).c_str());
    return false;
}

void removeLink(const std::string& link, const std::string& target) {
    char old[4096];
    const ssize_t n = readlink(link.c_str(), old, sizeof old - 1);
    // The link is removed only while it still points at this device, so one that was repointed in
    // the meantime is left alone.
    if (n >= 0 && std::string(old, size_t(n)) == target) unlink(link.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    using namespace radiosim;
    SimOptions options;
    std::string error;
    // Help exits 0, a bad command line or image exits 2, and later failures exit 1.
    switch (SimOptions::parse(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        case SimOptions::Parse::Help:
            std::fputs(SimOptions::usage().c_str(), stdout);
            return 0;
        case SimOptions::Parse::Error:
            std::fprintf(stderr, "radiosim: %s\n%s", error.c_str(), SimOptions::usage().c_str());
            return 2;
        case SimOptions::Parse::Run:
            break;
    }

    const uint8_t rev = options.config.mapRevision;
    // The default memory is built with a map revision of at most 3, while the revision reported in
    // the identification stays the one given.
    Memory memory = buildDefaultMemory(options.channels, rev <= 3 ? rev : 3);
    // A clone file, when given, replaces the whole default memory.
    if (!options.image.empty() && !SimImageFile::read(options.image, memory, &error)) {
        std::fprintf(stderr, "radiosim: %s\n", error.c_str());
        return 2;
    }

    // Signals are blocked before the server exists, so one arriving during setup stays pending and
    // ends the first wait.
    catchSignals();
    SimServer server(options.config, std::move(memory), options.wireTime);
    if (!server.open(options.trace, &error)) {
        std::fprintf(stderr, "radiosim: %s\n", error.c_str());
        return 1;
    }
    if (!options.link.empty() && !makeLink(options.link, server.devicePath())) return 1;
    // The device path is flushed at once, so a process reading stdout through a pipe gets it
    // before serving starts.
    std::printf("%s\n", server.devicePath().c_str());
    std::fflush(stdout);

    const bool served = server.serve(g_stop, &error);
    if (!served) std::fprintf(stderr, "radiosim: %s\n", error.c_str());
    int status = served ? 0 : 1;
    // Memory is saved even when serving failed, and a failed save also makes the status 1.
    if (!options.save.empty() &&
        !SimImageFile::write(options.save, server.memory(), options.config.variant, &error)) {
        std::fprintf(stderr, "radiosim: cannot save %s: %s\n", options.save.c_str(), error.c_str());
        status = 1;
    }
    if (!options.link.empty()) removeLink(options.link, server.devicePath());
    return status;
}
