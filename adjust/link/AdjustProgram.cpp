/*
 * Ties the program's objects together and runs the start-up. The constructor builds the serial
 * form, the sequence and the main form in member order and takes the model operations from the
 * factory. It then sets the hosts, the radio names and the port defaults, attaches the operations
 * and loads the profile. The destructor undoes these steps. runAdjustProgram prepares the platform
 * and the single-instance lock, then builds, shows and runs the program.
 */
#include "adjust/link/AdjustProgram.h"

#include <QApplication>
#include <QTimer>

#include "adjust/link/Common.h"
#include "platform/InstanceLock.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

AdjustProgram::AdjustProgram(const std::string& programFolder, const OpsFactory& makeOps)
    : m_com(programFolder), m_seq(m_com, m_radio), m_main(std::make_unique<frmMain>(m_com, m_seq)) {
    // The factory gets the whole program, whose serial form, radio, sequence and main form are
    // already built.
    m_ops =
        makeOps ? makeOps(*this) : std::make_unique<clsIndOpBase>(*m_main, m_com, m_seq, m_radio);
    m_com.setHost(m_main.get());
    m_seq.setHost(m_main.get());
    m_radio.setradioNameM(kRadioNameM);
    m_radio.setradionameS(kRadioNameS);
    m_com.setcomPortNum(1);
    m_com.setcomBaud(9600);
    m_com.cld3D.Reset();
    m_com.Reset();
    // LoadSettings: the main form starts on port 1 without automatic release; the profile's
    // values replace those.
    m_main->attachOps(m_ops.get());
    m_com.loadData(m_com.profMain);
    m_com.Load();
}

AdjustProgram::~AdjustProgram() {
    m_com.Unload();
    m_com.setHost(nullptr);
    m_seq.setHost(nullptr);
    // The main form holds a pointer to the operations, so it is detached before the operations are
    // destroyed.
    m_main->detachOps();
    m_ops.reset();
}

void AdjustProgram::show() {
    m_main->Form_Load();
    m_main->show();
}

int runAdjustProgram(int argc, char** argv, const AdjustProgram::OpsFactory& makeOps) {
    platform::setProgramName("PGQ58LMADJ");
    platform::catchCloseSignals();
    platform::GuardedApplication app(argc, argv);
    platform::installQtMessagePresenter();
    platform::CloseOnSignal closer;
    const platform::InstanceLock lock(AdjustProgram::kInstanceName);
    // A lock that failed ends with status 1; a lock held by another copy shows a message and ends
    // with 0.
    if (lock.state() == platform::InstanceLock::State::Failed) {
        Common::ShowAppMessage(lock.failureText());
        return AdjustProgram::kLockFailedStatus;
    }
    if (!lock.acquired()) {
        Common::ShowAppMessage(std::string("Cannot execute ") + Common::kAppTitle +
                               " repeatedly.\r\n" + Common::kAppTitle + " is already executing.");
        return 0;
    }
    // The program lives on this stack frame until the message loop returns.
    AdjustProgram program({}, makeOps);
    program.show();
    closer.setMainWindow(&program.main());
    return app.exec();
}
