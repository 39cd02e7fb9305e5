/*
 * Holds the behaviour every transceiver model shares, working on the main form, the serial form's
 * driver and the sequence it is given. task turns the driver's read position into a row of
 * progress marks, and it remembers whether a read was running so that Idle can keep the poll timer
 * going. A reset resets the sequence on the stored port and restores the form's fixed texts.
 * Connect resets and then starts a clone read.
 */
#include "adjust/link/clsIndOpBase.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <algorithm>

#include "adjust/link/clsCmcCld3Sequence.h"
#include "adjust/link/frmCom.h"
#include "adjust/link/frmMain.h"

namespace {

constexpr int kProgressWidth = 32;
constexpr int kAdLines = 5;
constexpr int kDaLines = 9;

void fillReadOut(QListWidget* list, const char* header, int lines) {
    list->clear();
    list->addItem(header);
    for (int i = 0; i < lines; ++i) list->addItem("----");
}

}  // namespace

clsIndOpBase::clsIndOpBase(frmMain& form, frmCom& com, clsCmcCld3Sequence& seq, clsCmcRadio& radio)
    : m_form(form), m_com(com), m_seq(seq), m_radio(radio) {}

clsIndOpBase::~clsIndOpBase() = default;

// n is clamped to 0..32 first, so an overshooting ratio still gives exactly 32 characters: 10
// gives ten 'o' followed by twenty-two '.'.
std::string clsIndOpBase::progressText(int n) {
    n = std::clamp(n, 0, kProgressWidth);
    return std::string(static_cast<size_t>(n), 'o') +
           std::string(static_cast<size_t>(kProgressWidth - n), '.');
}

void clsIndOpBase::task() {
    // Progress of a read: marks for the part of the image received so far.
    const bool reading = m_seq.OpRunning() && m_seq.Operation() == clsCmcCld3Sequence::kOpRead;
    if (reading) {
        // Setting end to at least 1 keeps the division defined before the end address is known.
        // With end 1000 and last address 500, the marks are 0.5 × 33 = 16.5, cut to 16.
        const uint32_t end = std::max<uint32_t>(m_com.cld3D.EndAddress(), 1);
        m_form.lblProgress->setText(QString::fromStdString(progressText(static_cast<int>(
            static_cast<double>(m_com.cld3D.lastEeAdr()) / end * (kProgressWidth + 1)))));
    } else if (m_reading && m_com.cld3D.lastError() == 0) {
        m_form.lblProgress->setText(QString::fromStdString(progressText(kProgressWidth)));
    }
    m_reading = reading;
}

void clsIndOpBase::RigOpFunc_ResetAll() {
    m_seq.easyReset(m_comPortNo);
    m_reading = false;
    RigOpFunc_FormResource();
}

// Only index 0 is handled here. The reset comes before the read, so the read starts from a clean
// sequence.
void clsIndOpBase::RigOpFunc_ClickCmd00(int16_t index) {
    if (index != 0) return;
    RigOpFunc_ResetAll();
    m_seq.easyCloneRead();
}

// The comparison is text order, character by character: "00" and "01" pass, while "02" and "1A" do
// not.
bool clsIndOpBase::RigOpFunc_CheckSubNameLegal(const std::string& nameS) const {
    return nameS.substr(0, 2) <= "01";
}

void clsIndOpBase::ConsoleUpDown(int, int16_t) {}

void clsIndOpBase::ConsoleEnterPushed(int) {}

void clsIndOpBase::RigOpFunc_SetComPortNo(int16_t portNo) {
    if (portNo == m_comPortNo) return;
    m_comPortNo = portNo;
    RigOpFunc_ResetAll();
}

void clsIndOpBase::RigOpFunc_FormResource() {
    m_form.cmd00[0]->setText("Connect");
    m_form.cmd00[1]->setText("Reload(F5)");
    m_form.cmd00[2]->setText("Disp para");
    fillReadOut(m_form.lbo01[0], "[A/D]", kAdLines);
    fillReadOut(m_form.lbo01[1], "[D/A]", kDaLines);
    m_form.lblProgress->setText(QString(kProgressWidth, ' '));
}
