/*
 * Builds and refreshes the change-log dialog: a read-only five-column table of the session's
 * entries, an information label, and the Revert and Close buttons. Each call to refresh rebuilds
 * every row from the log's session list and calls the changedCount callback again, and that count
 * also decides whether Revert is enabled. revertClicked asks for confirmation, calls the revert
 * callback, shows a warning when it returns 0, then refreshes. The log is held by reference, so it
 * must outlive the window. Either callback may be empty: an empty count callback counts as 0, and
 * an empty revert callback does nothing.
 */
#include "adjust/console/frmChangeLog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "adjust/console/clsChangeLog.h"
#include "adjust/link/Common.h"
#include "platform/Messages.h"

frmChangeLog::frmChangeLog(QWidget* parent, clsChangeLog& log, std::function<int()> changedCount,
                           std::function<int()> revert)
    : QDialog(parent),
      m_log(log),
      m_changedCount(std::move(changedCount)),
      m_revert(std::move(revert)) {
    setWindowTitle("Change log - " + QString(Common::kAppTitle));
    auto* layout = new QVBoxLayout(this);
    lblInfo = new QLabel(this);
    lblInfo->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(lblInfo);
    // The table starts with no rows; columns 3 and 4 hold the old and new numbers, which refresh
    // aligns to the right.
    table = new QTableWidget(0, 5, this);
    table->setHorizontalHeaderLabels({"Time (UTC)", "ESN", "Item", "Old", "New"});
    table->verticalHeader()->hide();
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The row height is the font height plus 6 pixels, so rows stay compact whatever the
    // platform's default is.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setStretchLastSection(false);
    layout->addWidget(table);
    auto* buttons = new QHBoxLayout;
    cmdRevert = new QPushButton("&Revert to the values read", this);
    cmdClose = new QPushButton("&Close", this);
    buttons->addWidget(cmdRevert);
    buttons->addStretch();
    buttons->addWidget(cmdClose);
    layout->addLayout(buttons);
    connect(cmdRevert, &QPushButton::clicked, this, [this] { revertClicked(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    resize(620, 360);
    // Fills the table once so the window shows the current entries as soon as it opens.
    refresh();
}

void frmChangeLog::refresh() {
    const auto& entries = m_log.Session();
    // Every call sets the row count to the number of entries and replaces every cell, so rows
    // never pile up; the table owns the new items and drops the ones they replace.
    table->setRowCount(static_cast<int>(entries.size()));
    for (int r = 0; r < static_cast<int>(entries.size()); ++r) {
        const auto& e = entries[static_cast<size_t>(r)];
        const QString cells[] = {QString::fromStdString(e.time), QString::fromStdString(e.esn),
                                 QString::fromStdString(e.item), QString::number(e.oldValue),
                                 QString::number(e.newValue)};
        for (int c = 0; c < 5; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            if (c >= 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table->setItem(r, c, item);
        }
    }
    // The columns are first fitted to their contents, then the Item column (2) takes any spare
    // width.
    table->resizeColumnsToContents();
    table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    // Scrolls to the last row so the newest entry stays visible; nothing to scroll when the log is
    // empty.
    if (!entries.empty()) table->scrollToBottom();
    const int changed = m_changedCount ? m_changedCount() : 0;
    // With 3 entries and 1 differing item, for example, the label reads "3 value(s) sent this
    // session, 1 item(s) now differ from the values read."
    QString info = QString(
                       "ESN %1 - %2 value(s) sent this session, %3 item(s) now differ from "
                       "the values read.\nLog: %4")
                       .arg(QString::fromStdString(m_log.Esn()))
                       .arg(entries.size())
                       .arg(changed)
                       .arg(QString::fromStdString(m_log.FilePath()));
    if (!m_log.Error().empty())
        info += "\nThe log could not be written: " + QString::fromStdString(m_log.Error());
    lblInfo->setText(info);
    // Revert is enabled only while at least one item differs from the value read at connect.
    cmdRevert->setEnabled(changed > 0);
}

void frmChangeLog::revertClicked() {
    // The count is asked for again because the values may have changed since the last refresh.
    const int changed = m_changedCount ? m_changedCount() : 0;
    if (changed <= 0) return;
    const std::string text = "Send the " + std::to_string(changed) +
                             " changed item(s) back to the values read at connect?\n"
                             "Each value is sent as one adjust command, in turn.";
    const platform::MsgAnswer answer = platform::showMessage(
        Common::kAppTitle, text, platform::MsgIcon::Question, platform::MsgButtons::OkCancel);
    if (answer != platform::MsgAnswer::Ok) return;
    // A revert callback that returns 0 (not connected, or a procedure running) gets the warning;
    // the table is refreshed in either case, but not after Cancel.
    if (m_revert && m_revert() == 0)
        platform::showMessage(Common::kAppTitle,
                              "The values cannot be sent back now: connect first, and wait "
                              "until no procedure runs.",
                              platform::MsgIcon::Warning, platform::MsgButtons::Ok);
    refresh();
}
