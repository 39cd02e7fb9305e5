#include "clone/link/cmcComm.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/SerialPorts.h"

namespace {

cmcComm::PortResolver& Resolver() {
    static cmcComm::PortResolver resolver;
    return resolver;
}

std::vector<std::string> SplitFields(const std::string& text) {
    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',')
            fields.emplace_back();
        else
            fields.back() += c;
    }
    for (auto& f : fields) {
        const auto first = f.find_first_not_of(' ');
        const auto last = f.find_last_not_of(' ');
        f = first == std::string::npos ? std::string() : f.substr(first, last - first + 1);
    }
    fields.resize(std::max<size_t>(fields.size(), 4));
    return fields;
}

}  // namespace

cmcComm::cmcComm() : m_pump(new cmcTask) {
    m_pump->SetStep([this](cmcTask& task) { Pump(task); });
}

cmcComm::~cmcComm() {
    Close();
}

void cmcComm::SetPortResolver(PortResolver resolver) {
    Resolver() = std::move(resolver);
}

std::string cmcComm::ResolvePort(int port) {
    if (Resolver()) return Resolver()(port);
    return platform::resolveComPort(port);
}

platform::SerialSettings cmcComm::ParseSettings(const std::string& text, bool* parityCheck) {
    const std::vector<std::string> f = SplitFields(text);
    platform::SerialSettings s;
    s.baud = std::atoi(f[0].c_str());
    // The line always runs without parity; the letters M and O only switch parity checking on.
    const char p = f[1].empty() ? 'N' : f[1][0];
    if (parityCheck) *parityCheck = p == 'M' || p == 'm' || p == 'O' || p == 'o';
    s.parity = 'N';
    s.dataBits = std::clamp(std::atoi(f[2].c_str()), 4, 8);
    // One and a half stop bits are sent as two where the device knows no half.
    s.stopBits = (f[3] == "1.5" || f[3] == "2") ? 2 : 1;
    s.dtr = false;
    s.rts = true;
    return s;
}

bool cmcComm::Open(int port, const std::string& settings) {
    if (IsOpen()) {
        m_openError = platform::SerialOpenError::AlreadyOpen;
        return false;
    }
    m_port = port;
    m_writeError = false;
    m_settings = ParseSettings(settings, &m_parityCheck);
    m_baud = m_settings.baud;
    m_path = ResolvePort(port);
    if (m_path.empty()) {
        m_openError = platform::SerialOpenError::NotFound;
        return false;
    }
    if (!m_device.open(m_path, m_settings)) {
        m_openError = m_device.lastError();
        return false;
    }
    m_openError = platform::SerialOpenError::None;
    m_input = std::make_unique<QSocketNotifier>(m_device.fd(), QSocketNotifier::Read);
    m_input->setEnabled(false);
    QObject::connect(m_input.get(), &QSocketNotifier::activated, m_input.get(),
                     [this] { InputArrived(); });
    return true;
}

void cmcComm::WatchInput(bool on) {
    if (m_input) m_input->setEnabled(on);
}

void cmcComm::InputArrived() {
    // A line that reports itself readable with nothing to read (a hung-up device) would call
    // again at once: watching stops until the owner asks for it again.
    if (BytesWaiting() <= 0) {
        WatchInput(false);
        return;
    }
    if (m_inputReady) m_inputReady();
}

std::string cmcComm::OpenErrorText() const {
    if (m_openError == platform::SerialOpenError::None) return {};
    if (m_path.empty()) {
        return platform::comPortLabel(m_port, m_path) +
               ": no serial device is known by this number. Set Q58_COM" + std::to_string(m_port) +
               " or plug in a serial adapter.";
    }
    return platform::comPortLabel(m_port, m_path) + ": " +
           platform::describeOpenError(m_openError, m_path);
}

void cmcComm::Close() {
    m_pump->SetPeriod(-1);
    m_stalled = false;
    m_input.reset();  // before the descriptor it watches goes
    m_device.close();
    m_txQueue.Clear();
    m_writeError = false;
}

void cmcComm::Write(const uint8_t* data, int32_t count) {
    if (!IsOpen() || count <= 0) return;
    m_txQueue.Append(data, count);
    m_pump->SetPeriod(-1);
    m_pump->SetPeriod(0);
    Pump(*m_pump);
}

void cmcComm::Pump(cmcTask& task) {
    if (!IsOpen()) {
        task.SetPeriod(-1);
        return;
    }
    const int32_t chunk = std::min(m_txQueue.Length(), kTxQueueSize);
    if (chunk == 0) {
        task.SetPeriod(-1);
        return;
    }
    if (m_device.outputQueue() > 0) {
        task.SetPeriod(kPumpPeriod);
        return;
    }
    const long written = m_device.write(m_txQueue.Ptr(), static_cast<size_t>(chunk));
    if (written < 0 || (written < chunk && StalledTooLong(chunk))) {
        m_writeError = true;
        task.SetPeriod(-1);
        return;
    }
    if (written == chunk) m_stalled = false;
    if (m_txQueue.Length() > written) {
        // Dropping the written bytes from the front: the queue keeps the rest in place.
        for (long i = 0; i < written; ++i) m_txQueue.TakeFront();
        task.SetPeriod(kPumpPeriod);
        return;
    }
    m_txQueue.Resize(0);
    task.SetPeriod(-1);
}

// The device is written without blocking, so a device that takes only part of a chunk gets
// the time a blocking write of the chunk would have had (the port's write time-out: 100,000 /
// baud milliseconds per byte plus 3 seconds) before the write counts as failed.
bool cmcComm::StalledTooLong(int32_t chunk) {
    if (!m_stalled) {
        m_stalled = true;
        m_stall.Start(static_cast<uint32_t>(chunk * (100000 / std::max(m_baud, 1)) + 3000));
        return false;
    }
    return m_stall.Remaining() == 0;
}

int32_t cmcComm::Read(uint8_t* buffer, int32_t max) {
    if (!IsOpen() || max <= 0) return 0;
    const int32_t n = std::min(BytesWaiting(), max);
    if (n <= 0) return 0;
    return static_cast<int32_t>(m_device.read(buffer, static_cast<size_t>(n)));
}

int32_t cmcComm::BytesWaiting() const {
    return IsOpen() ? m_device.bytesWaiting() : 0;
}

int32_t cmcComm::BytesToSend() const {
    if (!IsOpen()) return 0;
    return m_device.outputQueue() + m_txQueue.Length();
}
