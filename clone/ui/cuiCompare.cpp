/*
 * Builds a dialog that lists field differences in four columns, set up either to compare two files
 * or to confirm a write. The constructor fills a flat tree widget from the stored differences in
 * order. It picks the heading, buttons and titles from the use and sizes the window to the
 * columns. In the Compare use, activating a field row emits chosen with that difference.
 */
#include "clone/ui/cuiCompare.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "clone/text/cmcGTex.h"
#include "platform/Charset.h"

namespace {

// Texts come in the ANSI code page and are converted to UTF-8 before becoming QStrings.
QString Text(const std::string& ansi) {
    return QString::fromStdString(platform::ansiToUtf8(ansi));
}

}  // namespace

cuiCompare::cuiCompare(std::vector<indDifference> differences, Use use, const QString& first,
                       const QString& second, QWidget* parent)
    : QDialog(parent),
      m_differences(std::move(differences)),
      m_list(new QTreeWidget(this)),
      m_heading(new QLabel(this)) {
    cmcGTex& texts = GTex();
    const bool write = use == Use::Write;
    setWindowTitle(Text(texts.GetText(write ? "GI_SafeWrite_Title" : "GI_Compare_Title")));
    QStringList columns = {Text(texts.GetText("GI_Compare_Columns", 0)),
                           Text(texts.GetText("GI_Compare_Columns", 1))};
    // The value columns are headed by fixed texts for a write and by the given names for a
    // compare.
    if (write) {
        columns << Text(texts.GetText("GI_SafeWrite_Columns", 0))
                << Text(texts.GetText("GI_SafeWrite_Columns", 1));
    } else {
        columns << first << second;
    }
    m_list->setColumnCount(4);
    m_list->setHeaderLabels(columns);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAlternatingRowColors(true);
    for (const indDifference& d : m_differences) {
        auto* item =
            new QTreeWidgetItem(m_list, {Text(d.sheet), Text(d.caption), Text(d.a), Text(d.b)});
        // Range rows show their values in a monospace font in both value columns.
        if (d.IsRange()) item->setFont(2, QFont("monospace"));
        if (d.IsRange()) item->setFont(3, QFont("monospace"));
    }
    for (int c = 0; c < 4; ++c) m_list->resizeColumnToContents(c);

    // A compare that has differences gets no heading text, so the label is hidden.
    if (m_differences.empty())
        m_heading->setText(
            Text(texts.GetText(write ? "GI_SafeWrite_NoChanges" : "GI_Compare_Equal")));
    else if (write)
        m_heading->setText(Text(texts.GetText("GI_SafeWrite_ChangesWindow")));
    m_heading->setVisible(!m_heading->text().isEmpty());
    m_heading->setWordWrap(true);

    auto* buttons = new QDialogButtonBox(this);
    if (write) {
        QPushButton* ok = buttons->addButton(Text(texts.GetText("GI_SafeWrite_Write")),
                                             QDialogButtonBox::AcceptRole);
        // Cancel is the default so that Return does not start a write; the Write button is not
        // auto-default.
        buttons->addButton(QDialogButtonBox::Cancel)->setDefault(true);
        ok->setAutoDefault(false);
    } else {
        buttons->addButton(QDialogButtonBox::Close);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Items were added as top-level items in vector order, so the row is the index into
    // m_differences. A write, or a range row, emits nothing.
    connect(m_list, &QTreeWidget::itemActivated, this, [this, write](QTreeWidgetItem* item, int) {
        const int row = m_list->indexOfTopLevelItem(item);
        if (write || row < 0 || size_t(row) >= m_differences.size()) return;
        if (!m_differences[size_t(row)].IsRange()) emit chosen(m_differences[size_t(row)]);
    });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_heading);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    // The window width is the columns' sum plus 40, kept between 480 and 1000; for example,
    // columns totalling 1200 give 1000.
    int width = 40;
    for (int c = 0; c < 4; ++c) width += m_list->columnWidth(c);
    resize(std::clamp(width, 480, 1000), 360);
}
