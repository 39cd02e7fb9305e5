#pragma once
// The editor's one mapping from the cell model's plain font and colour descriptions onto the
// toolkit: a cell font becomes a QFont on an installed face, and a colour code (0x00BBGGRR, or
// 0x80000000 + a system colour index) a QColor, system colours looked up in the palette when
// painting so that desktop themes apply.
#include <QColor>
#include <QFont>
#include <QPalette>

#include "clone/cells/cmcCellFont.h"

namespace cuiPaint {

// The toolkit font of a cell font; percent scales its size (at least 1 point).
QFont Font(const cmcCellFont& font, int percent = 100);

// The colour of a colour code; system colours come from the palette.
QColor Colour(uint32_t code, const QPalette& palette);

}  // namespace cuiPaint
