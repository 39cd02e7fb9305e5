#pragma once
// The adjust utility's serial control: a port opened by COM number, with its own receive and
// transmit buffers, on the platform serial device. It offers what the serial form uses:
// port number and line settings, open and close, counts of waiting input and output, reading
// every waiting byte, queueing output without blocking, and notifications (OnComm) for received
// data and line errors. Notifications come from the main loop, never from another thread.
#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialDevice.h"

class clsCmcSerialCtl : public QObject {
    Q_OBJECT

  public:
    using Bytes = std::vector<uint8_t>;

    // Notification codes, as OnComm reports them.
    static constexpr int comEvReceive = 2;
    static constexpr int comEventBreak = 1001;
    static constexpr int comEventFrame = 1004;
    static constexpr int comEventOverrun = 1006;
    static constexpr int comEventRxOver = 1008;
    static constexpr int comEventRxParity = 1009;
    static constexpr int comEventTxFull = 1010;

    clsCmcSerialCtl();
    ~clsCmcSerialCtl() override;

    // Port number, used at the next open.
    int16_t CommPort() const { return m_commPort; }
    void setCommPort(int16_t port) { m_commPort = port; }
    // "baud,parity,data bits,stop bits", for example "9600,N,8,1". False (nothing changed)
    // when the text does not read as such.
    bool setSettings(const std::string& settings);
    std::string Settings() const;

    bool PortOpen() const { return m_dev.isOpen(); }
    // Opens or closes the port. False when it could not be opened (lastOpenError says why).
    bool setPortOpen(bool open);
    // The device path the port number resolved to at the last open attempt.
    const std::string& portPath() const { return m_path; }
    const std::string& lastOpenError() const { return m_openError; }

    void setDTREnable(bool on) { m_settings.dtr = on; }
    void setRTSEnable(bool on) { m_settings.rts = on; }
    // Buffer sizes take effect while the port is closed.
    void setInBufferSize(int size);
    int InBufferSize() const { return m_inSize; }
    void setOutBufferSize(int size);
    int OutBufferSize() const { return m_outSize; }
    // Bytes Input hands over at a time; 0 is all.
    void setInputLen(int len) { m_inputLen = len < 0 ? 0 : len; }
    // Received bytes that raise a data notification; 0 raises none.
    void setRThreshold(int n) { m_rThreshold = n < 0 ? 0 : n; }

    // Bytes waiting to be read.
    int InBufferCount();
    // Takes the waiting bytes (at most InputLen of them).
    Bytes Input();
    // Queues bytes for sending without blocking. Bytes beyond the free transmit buffer are
    // dropped with a comEventTxFull notification; nothing happens while the port is closed.
    void Output(const Bytes& bytes);
    // Bytes not yet delivered to the line.
    int OutBufferCount() const;
    // Discards pending output.
    void clearOutBuffer();

  signals:
    void OnComm(int commEvent);

  private:
    void onReadable();
    void onWritable();
    void flushOut();
    // Moves at most limit waiting bytes into the receive buffer; true when some did not fit
    // (they are lost).
    bool takeFromDevice(size_t limit);
    size_t room() const;
    bool hungUp() const;
    void checkLineErrors();
    void closePort();

    platform::SerialDevice m_dev;
    platform::SerialSettings m_settings;
    int16_t m_commPort = 1;
    std::string m_path;
    std::string m_openError;
    int m_inSize = 1024;
    int m_outSize = 512;
    int m_inputLen = 0;
    int m_rThreshold = 0;
    Bytes m_in;
    Bytes m_out;
    std::unique_ptr<QSocketNotifier> m_readNotifier;
    std::unique_ptr<QSocketNotifier> m_writeNotifier;
    struct LineCounts {
        int brk = 0, frame = 0, overrun = 0, parity = 0;
    } m_lineCounts;
    bool m_lineCountsKnown = false;
};
