#include "adjust/link/frmCom.h"

#include "adjust/link/Common.h"

frmCom::frmCom(const std::string& programFolder) : cld3D(*this) {
    profMain.SetCurrentPath(programFolder);
    profMain.setName(kProfileName);
    profMain.setSection(Common::kAppTitle);
    timSolid.setTimerType(Qt::PreciseTimer);
    timSolid.setInterval(kPollMs);
    connect(&timSolid, &QTimer::timeout, this, &frmCom::timSolid_Timer);
    connect(&MsCom, &clsCmcSerialCtl::OnComm, this, &frmCom::MsCom_OnComm);
    Reset();
}

frmCom::~frmCom() {
    Unload();
}

void frmCom::setcomPortNum(int16_t port) {
    if (port < imdMinComPortNum() || port > imdmaxComPortNum()) {
        m_portRefused = true;
        m_refusedPortNum = port;
        return;
    }
    m_comPortNum = port;
    m_portRefused = false;
}

void frmCom::setcomOpen(bool open) {
    if (open && !MsCom.PortOpen()) {
        MsCom.setCommPort(m_comPortNum);
        MsCom.setSettings(std::to_string(m_comBaud) + ",N,8,1");
    }
    // Output still queued on an open port is the tail of the last command: it goes out. (Purging
    // it would silently lose an adjust command sent just before.) A closing port drops it, so
    // the close does not wait for the line.
    if (!(open && MsCom.PortOpen())) MsCom.clearOutBuffer();
    bool failed = false;
    if (MsCom.PortOpen() != open) failed = open ? !openPort() : !MsCom.setPortOpen(false);
    if (failed && open) {
        MsCom.setPortOpen(false);
        m_errCannotOpen = true;
    }
    if (open) wake();  // ticks run the link, or report why the port did not open
    cld3D.Reset();
}

bool frmCom::openPort() {
    if (m_portRefused) {
        m_openError = "COM" + std::to_string(m_refusedPortNum) + " is no port number (1 to 10).";
        return false;
    }
    if (MsCom.setPortOpen(true)) {
        m_openError.clear();
        return true;
    }
    m_openError = MsCom.lastOpenError();
    return false;
}

void frmCom::Reset() {
    setcomOpen(false);
    m_comPortNum = 1;
    m_portRefused = false;
    m_comBaud = 9600;
    MsCom.setDTREnable(true);
    MsCom.setInBufferSize(32760);
    MsCom.setInputLen(0);
    MsCom.setOutBufferSize(1024);
    MsCom.setRThreshold(1);
    MsCom.setRTSEnable(true);
    m_errCannotOpen = false;
    m_errOverflow = false;
    m_openError.clear();
}

void frmCom::AllOver() {
    setcomOpen(false);
    saveData(profMain);
}

void frmCom::saveData(clsCmcProfileIO& prof) {
    if (m_host) m_host->saveData(prof);
}

void frmCom::loadData(clsCmcProfileIO& prof) {
    if (m_host) m_host->loadData(prof);
}

void frmCom::Load() {
    m_loaded = true;
    timSolid.start();
}

void frmCom::Unload() {
    m_loaded = false;
    setcomOpen(false);
    timSolid.stop();
}

void frmCom::wake() {
    if (m_loaded && !timSolid.isActive()) timSolid.start();
}

void frmCom::MsCom_OnComm(int commEvent) {
    switch (commEvent) {
        case clsCmcSerialCtl::comEvReceive:
            if (MsCom.InBufferCount() > 0) timSolid_Timer();
            break;
        case clsCmcSerialCtl::comEventRxOver:
            m_errOverflow = true;
            setcomOpen(false);
            break;
        case clsCmcSerialCtl::comEventBreak:
        case 1002:  // CTS time-out
        case 1003:  // DSR time-out
        case clsCmcSerialCtl::comEventFrame:
        case clsCmcSerialCtl::comEventOverrun:
        case 1007:  // CD time-out
        case clsCmcSerialCtl::comEventRxParity:
        case clsCmcSerialCtl::comEventTxFull:
        case 1011:  // device control block error
            cld3D.ClearRxBuffer();
            break;
        default:
            break;
    }
}

void frmCom::timSolid_Timer() {
    if (MsCom.InBufferCount() > 0) cld3D.read(MsCom.Input());
    cld3D.task();
    if (m_host) m_host->task();
    if (totalError() && m_host) m_host->ShowComError();
    if (totalError() && comOpen()) setcomOpen(false);
    // Idle with the port closed: rest until an action wakes the timer (20 wake-ups a second
    // for nothing otherwise).
    if (!comOpen() && !totalError() && m_host && m_host->idle()) timSolid.stop();
}
