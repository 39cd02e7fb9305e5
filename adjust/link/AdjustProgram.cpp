#include "adjust/link/AdjustProgram.h"

#include <QApplication>
#include <QTimer>

#include "adjust/link/Common.h"
#include "platform/InstanceLock.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

AdjustProgram::AdjustProgram(const std::string& programFolder, const OpsFactory& makeOps)
    : m_com(programFolder), m_seq(m_com, m_radio), m_main(std::make_unique<frmMain>(m_com, m_seq)) {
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
    m_main->detachOps();
    m_ops.reset();
}

void AdjustProgram::show() {
    m_main->Form_Load();
    m_main->show();
}

int runAdjustProgram(int argc, char** argv, const AdjustProgram::OpsFactory& makeOps) {
    platform::setProgramName("PGQ58LMADJ");
    QApplication app(argc, argv);
    platform::installQtMessagePresenter();
    // A close request (SIGTERM, SIGINT) closes an open message box first, then the main window,
    // as the user would; one that comes during start-up closes the window once it is shown.
    frmMain* shown = nullptr;
    bool closeRequested = false;
    platform::installCloseSignals([&] {
        closeRequested = true;
        for (int guard = 0; guard < 16; ++guard) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->close()) break;
        }
        if (shown) shown->close();
    });
    const platform::InstanceLock lock(AdjustProgram::kInstanceName);
    if (!lock.acquired()) {
        Common::ShowAppMessage(std::string("Cannot execute ") + Common::kAppTitle +
                               " repeatedly.\r\n" + Common::kAppTitle + " is already executing.");
        return 0;
    }
    AdjustProgram program({}, makeOps);
    program.show();
    shown = &program.main();
    if (closeRequested) QTimer::singleShot(0, shown, &QWidget::close);
    return app.exec();
}
