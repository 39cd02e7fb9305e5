#pragma once
// The adjust utility's main objects and its start-up procedure. The objects live as long as the
// program: the serial form (port, poll timer, driver, profile), the radio descriptor with its
// memory image, the sequence, the main form and the model operations.
#include <functional>
#include <memory>
#include <string>

#include "adjust/link/clsCmcCld3Sequence.h"
#include "adjust/link/clsCmcRadio.h"
#include "adjust/link/clsIndOpBase.h"
#include "adjust/link/frmCom.h"
#include "adjust/link/frmMain.h"

class AdjustProgram {
  public:
    // Builds the model operations for a program; the plain clsIndOpBase when none is given.
    using OpsFactory = std::function<std::unique_ptr<clsIndOpBase>(AdjustProgram&)>;

    // The supported transceiver.
    static constexpr const char* kRadioNameM = "2725";
    static constexpr const char* kRadioNameS = "0100";
    // The single-instance lock's name.
    static constexpr const char* kInstanceName = "PGQ58LMADJ";
    // Exit status when the single-instance lock cannot be used (another copy running is 0).
    static constexpr int kLockFailedStatus = 1;

    // Steps 2 to 6 of the start-up: the serial form (profile in programFolder, or the
    // executable's folder when empty), the radio identity, the port defaults, the settings, and
    // the poll timer. The window is not shown yet.
    explicit AdjustProgram(const std::string& programFolder = {}, const OpsFactory& makeOps = {});
    ~AdjustProgram();
    AdjustProgram(const AdjustProgram&) = delete;
    AdjustProgram& operator=(const AdjustProgram&) = delete;

    // Step 7: Form_Load and show.
    void show();

    frmCom& com() { return m_com; }
    clsCmcRadio& radio() { return m_radio; }
    clsCmcCld3Sequence& seq() { return m_seq; }
    frmMain& main() { return *m_main; }
    clsIndOpBase& ops() { return *m_ops; }

  private:
    frmCom m_com;
    clsCmcRadio m_radio;
    clsCmcCld3Sequence m_seq;
    std::unique_ptr<frmMain> m_main;
    std::unique_ptr<clsIndOpBase> m_ops;
};

// The program's entry: single instance, main objects, main form, message loop.
int runAdjustProgram(int argc, char** argv, const AdjustProgram::OpsFactory& makeOps = {});
