#pragma once
// One serial port, opened by its COM number with a settings text such as "9600,N,8,1". Reading
// takes whatever has arrived without waiting; writing goes through a transmit queue that the
// pump task hands to the device in chunks of at most 1,024 bytes, each only once the device's
// own output queue has run empty.
//
// The line is binary, without flow control, DTR held off and RTS held on; the device is opened
// exclusively and both of its queues are purged.
//
// An owner that waits for a reply can also be called as soon as input arrives, instead of at
// its next timer step (SetInputReady, WatchInput).
#include <QSocketNotifier>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "clone/image/cmcBuff.h"
#include "clone/link/cmcTask.h"
#include "clone/link/cmcTick.h"
#include "platform/SerialDevice.h"

class cmcComm {
  public:
    static constexpr int32_t kRxQueueSize = 32000;
    static constexpr int32_t kTxQueueSize = 1024;  // also the largest chunk of one write
    static constexpr int kPumpPeriod = 10;

    // Resolves a COM number to a device path (empty: nothing resolves it).
    using PortResolver = std::function<std::string(int port)>;
    // Called from the message loop when input waits on the open port while watching is on.
    using InputReady = std::function<void()>;

    cmcComm();
    ~cmcComm();
    cmcComm(const cmcComm&) = delete;
    cmcComm& operator=(const cmcComm&) = delete;

    // Opens COM port with the settings text "baud,parity,data bits,stop bits". False when the
    // port is already open or any step fails; the failure is kept for OpenError().
    bool Open(int port, const std::string& settings);
    void Close();
    bool IsOpen() const { return m_device.isOpen(); }

    // Queues the bytes and hands the first chunk to the device at once. Nothing when closed.
    void Write(const uint8_t* data, int32_t count);
    // Reads what waits, at most max bytes; never blocks. 0 when closed or on failure.
    int32_t Read(uint8_t* buffer, int32_t max);
    int32_t BytesWaiting() const;
    // The device's output-queue count plus the bytes still in the transmit queue.
    int32_t BytesToSend() const;
    void SetInputReady(InputReady ready) { m_inputReady = std::move(ready); }
    // Watching ends with every Close; it starts off after every Open.
    void WatchInput(bool on);
    // Set when the device failed a write, or took no more of a chunk within the time a
    // blocking write of it would have had.
    bool WriteError() const { return m_writeError; }

    int Port() const { return m_port; }
    int Baud() const { return m_baud; }
    // The device path the last Open resolved its port number to (empty when none resolved).
    const std::string& DevicePath() const { return m_path; }
    // Why the last Open failed (None after a success).
    platform::SerialOpenError OpenError() const { return m_openError; }
    // A sentence for the user: which path, and why it could not be opened.
    std::string OpenErrorText() const;
    // The line settings the last Open applied.
    const platform::SerialSettings& Settings() const { return m_settings; }
    bool ParityCheck() const { return m_parityCheck; }

    // How COM numbers resolve; by default the environment, then the present devices. The
    // cloning program adds the user's port map.
    static void SetPortResolver(PortResolver resolver);
    static std::string ResolvePort(int port);

    // The settings text split into line settings; exposed for tests.
    static platform::SerialSettings ParseSettings(const std::string& text, bool* parityCheck);

  private:
    void Pump(cmcTask& task);
    bool StalledTooLong(int32_t chunk);
    void InputArrived();

    platform::SerialDevice m_device;
    platform::SerialSettings m_settings;
    int m_port = 0;
    int m_baud = 9600;
    bool m_parityCheck = false;
    bool m_writeError = false;
    std::string m_path;
    platform::SerialOpenError m_openError = platform::SerialOpenError::None;
    cmcBuff m_txQueue;
    cmcTick m_stall;  // the time left while the device takes a chunk only in part
    bool m_stalled = false;
    cmcTaskPtr m_pump;
    InputReady m_inputReady;
    std::unique_ptr<QSocketNotifier> m_input;  // exists only while the device is open
};
