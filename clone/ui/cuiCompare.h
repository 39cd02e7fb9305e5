#pragma once
// The list of field-level differences (indCompare) in a window of its own, in two uses:
//   Compare   File > Compare with...: the differences against another clone file; a double
//             click on a field asks the main window to open its sheet at that cell (chosen)
//   Write     the safe write's change list before a clone write: the radio's values against
//             the values to be written, with Write and Cancel
// Columns: sheet, field, the two values; address ranges that no field shows come last.
#include <QDialog>
#include <vector>

#include "clone/cells/indCompare.h"

Q_DECLARE_METATYPE(indDifference)

class QTreeWidget;
class QLabel;

class cuiCompare : public QDialog {
    Q_OBJECT
  public:
    enum class Use { Compare, Write };

    // first and second head the two value columns in the Compare use (the two file names).
    cuiCompare(std::vector<indDifference> differences, Use use, const QString& first = {},
               const QString& second = {}, QWidget* parent = nullptr);

    const std::vector<indDifference>& Differences() const { return m_differences; }
    QTreeWidget* List() const { return m_list; }

  signals:
    // A field was double-clicked (Compare use): open its sheet at the cell.
    void chosen(const indDifference& difference);

  private:
    std::vector<indDifference> m_differences;
    QTreeWidget* m_list;
    QLabel* m_heading;
};
