#pragma once
// A serial device on a path (/dev/ttyUSB*, /dev/ttyACM*, /dev/ttyS* or a pseudo-terminal),
// driven through termios: opened exclusively, raw, no flow control, non-blocking.
//
// Pseudo-terminals differ from a UART: the modem lines (DTR, RTS) cannot be set on them, the
// baud rate does not pace the bytes, and the output-queue count does not prove delivery. The
// device tolerates the first silently (modemLinesSet() tells) and leaves the rest to the caller.
// For the output-queue count, tests put a model of a real line in place of the device's own
// count (OutputQueueModel), since a pseudo-terminal's queue always reads empty.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace platform {

struct SerialSettings {
    int baud = 9600;
    char parity = 'N';  // 'N' none, 'E' even, 'O' odd, 'M' mark, 'S' space
    int dataBits = 8;   // 5..8
    int stopBits = 1;   // 1 or 2 (one and a half is taken as two)
    bool dtr = false;
    bool rts = true;
};

enum class SerialOpenError {
    None,
    NotFound,          // no such device
    Busy,              // another program has it open exclusively
    PermissionDenied,  // the user may not open it
    NotATerminal,      // the path is not a serial device
    BadSettings,       // the line settings were refused (for example an unsupported baud rate)
    AlreadyOpen,
    Other
};

// What a device's output-queue count would read on a real line. Each open device gets its own
// model, told of the line speed, of every byte the device accepted and of every purge.
class OutputQueueModel {
  public:
    virtual ~OutputQueueModel() = default;
    virtual void configured(int baud) = 0;
    virtual void accepted(size_t bytes) = 0;
    virtual void purged() = 0;
    // The count the device would report now.
    virtual int count() = 0;
};
using OutputQueueModelFactory = std::function<std::unique_ptr<OutputQueueModel>()>;

class SerialDevice {
  public:
    SerialDevice() = default;
    ~SerialDevice();
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    // Opens the path exclusively and applies the settings; both queues are purged.
    bool open(const std::string& path, const SerialSettings& settings);
    // Applies other line settings to an open device.
    bool configure(const SerialSettings& settings);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // Bytes waiting in the receive queue (0 when closed or on failure).
    int bytesWaiting() const;
    // Reads what waits, at most max bytes; never blocks. 0 when nothing or on failure.
    size_t read(uint8_t* buffer, size_t max);
    // Writes without blocking for long; returns the bytes the device accepted (-1 on failure).
    long write(const uint8_t* data, size_t size);
    // Bytes still in the device's output queue (0 when closed or on failure).
    int outputQueue() const;
    // Empties the receive and/or transmit queue.
    void purge(bool input, bool output);

    SerialOpenError lastError() const { return m_error; }
    // The system's wording of the last failure (errno text), with the device path.
    const std::string& lastErrorText() const { return m_errorText; }
    const std::string& path() const { return m_path; }
    int fd() const { return m_fd; }
    // Whether the last configure() could set DTR and RTS (false on pseudo-terminals).
    bool modemLinesSet() const { return m_modemLinesSet; }

    // The termios speed constant for a baud rate, or 0 when it is not a standard rate.
    static unsigned speedConstant(int baud);

    // Tests only: devices opened from now on report the output-queue count of a model made by
    // the factory instead of their own (an empty factory restores the device's count).
    static void setOutputQueueModel(OutputQueueModelFactory factory);

  private:
    void setError(SerialOpenError e, int err);
    int m_fd = -1;
    std::string m_path;
    SerialOpenError m_error = SerialOpenError::None;
    std::string m_errorText;
    bool m_modemLinesSet = false;
    std::unique_ptr<OutputQueueModel> m_queueModel;
};

// A user-facing sentence for an open failure: which path and why, and for a permission problem
// the group that owns the device.
std::string describeOpenError(SerialOpenError error, const std::string& path);

}  // namespace platform
