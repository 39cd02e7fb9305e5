// q58clone selftest [--port N]: the cable self-test on the chosen port (cmcCableTest).
#include <cstdio>

#include "clone/cli/Commands.h"
#include "clone/link/cmcCableTest.h"
#include "clone/link/cmcComm.h"
#include "platform/SerialPorts.h"

namespace q58cli {

int RunSelftest(const CliOptions& options, const CliSettings& settings) {
    const std::map<int, std::string> portMap = settings.portMap;
    cmcComm::SetPortResolver(
        [portMap](int port) { return platform::resolveComPort(port, portMap); });
    const int port = JobSettings(options, settings).comPort;
    const cmcCableTest::Report report = cmcCableTest::Run(port);
    const std::string message = cmcCableTest::Message(report);
    std::fprintf(report.outcome == cmcCableTest::Outcome::Works ? stdout : stderr, "%s\n",
                 message.c_str());
    switch (report.outcome) {
        case cmcCableTest::Outcome::Works:
            return 0;
        case cmcCableTest::Outcome::CannotOpen:
            return 2;  // as a clone job that cannot open its port
        case cmcCableTest::Outcome::NoEcho:
            return 4;  // as a clone job without echo
        case cmcCableTest::Outcome::Garbled:
            return kExitGarbledEcho;
    }
    return kExitGarbledEcho;
}

}  // namespace q58cli
