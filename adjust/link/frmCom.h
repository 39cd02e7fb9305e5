#pragma once
// The serial form: an invisible object that owns the adjust utility's serial port (MsCom), its
// 50 ms poll timer (timSolid), the frame driver (cld3D) and the profile (profMain). It is the
// heartbeat of the program: every tick, and every data notification, hands the received bytes
// to the driver, runs the driver's time-outs, runs the main form's task and reports a pending
// port or link error.
#include <QObject>
#include <QTimer>
#include <cstdint>
#include <string>

#include "adjust/link/clsCmcCld3Drv.h"
#include "adjust/link/clsCmcProfileIO.h"
#include "adjust/link/clsCmcSerialCtl.h"

// What the serial form calls on the main form.
class frmComHost {
  public:
    // One step of the program's work (frmMain.task).
    virtual void task() = 0;
    // Shows the pending error (frmMain.MsgBoxCloneErr with the sequence); resets everything.
    virtual void ShowComError() = 0;
    // The main form decides what the profile holds.
    virtual void saveData(clsCmcProfileIO& prof) = 0;
    virtual void loadData(clsCmcProfileIO& prof) = 0;
    // Whether nothing is running or waiting that needs further ticks while the port is closed.
    virtual bool idle() const = 0;

  protected:
    ~frmComHost() = default;
};

class frmCom : public QObject {
    Q_OBJECT

  public:
    static constexpr int kPollMs = 50;
    static constexpr const char* kProfileName = "PGQ58LMADJ.rs";

    // Form_Initialize: the profile in programFolder (the executable's folder when empty, the
    // per-user config folder when that is not writable), the driver, and Reset.
    explicit frmCom(const std::string& programFolder = {});
    ~frmCom() override;

    void setHost(frmComHost* host) { m_host = host; }

    static int16_t imdMinComPortNum() { return 1; }
    static int16_t imdmaxComPortNum() { return 10; }
    int16_t comPortNum() const { return m_comPortNum; }
    // Accepts 1 to 10; any other number is ignored (and the port then refuses to open until
    // a valid number is set, so a stale number is never opened in its place).
    void setcomPortNum(int16_t port);
    int32_t comBaud() const { return m_comBaud; }
    void setcomBaud(int32_t baud) { m_comBaud = baud; }

    bool errOverflow() const { return m_errOverflow; }
    bool errCannotOpen() const { return m_errCannotOpen; }
    // Why the port could not be opened (empty when it could, or was not tried).
    const std::string& openError() const { return m_openError; }
    bool totalError() const { return m_errCannotOpen || m_errOverflow || cld3D.nowError() != 0; }

    bool comOpen() const { return MsCom.PortOpen(); }
    void setcomOpen(bool open);
    bool comSendEnable() const { return comOpen(); }
    void setlnkSettings(const std::string& settings) { MsCom.setSettings(settings); }

    // Closes the port, port 1 at 9600 baud, the control's configuration, error flags cleared.
    void Reset();
    // On program exit: closes the port and writes the profile.
    void AllOver();
    void saveData(clsCmcProfileIO& prof);
    void loadData(clsCmcProfileIO& prof);
    // Starts the poll timer (the form is loaded).
    void Load();
    // Closes the port and stops the poll timer.
    void Unload();
    // The poll timer rests while the port is closed and the host is idle (a tick would find
    // nothing to do); an action that needs ticks wakes it. While the port is open it always runs.
    void wake();
    bool polling() const { return timSolid.isActive(); }

    void MsCom_OnComm(int commEvent);
    void timSolid_Timer();

    clsCmcSerialCtl MsCom;
    QTimer timSolid;
    clsCmcCld3Drv cld3D;
    clsCmcProfileIO profMain;

  private:
    bool openPort();

    frmComHost* m_host = nullptr;
    int16_t m_comPortNum = 1;
    bool m_portRefused = false;
    int16_t m_refusedPortNum = 0;
    int32_t m_comBaud = 9600;
    bool m_errOverflow = false;
    bool m_errCannotOpen = false;
    std::string m_openError;
    bool m_loaded = false;
};
