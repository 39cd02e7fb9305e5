// Shows a channel-like sheet with a line range selected next to a settings sheet with the
// in-place editor open on one cell and a selection popup open under another, and keeps them on
// screen until the program is ended (for scripts/screenshot).
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <memory>

#include "BenchSheets.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/ui/cuiGrid.h"
#include "clone/ui/cuiSelectPopup.h"
#include "clone/ui/cuiSheet.h"
#include "platform/QtPlatform.h"

namespace {

void Key(QWidget* w, int key, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, m, key == Qt::Key_Return ? "\r" : QString());
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, m);
    QApplication::sendEvent(w, &release);
    QApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    platform::installCloseSignals([] { QApplication::quit(); });
    benchsheets::InstallOverlay(benchsheets::ChannelSheet(40, 9) + benchsheets::SettingsSheet() +
                                "#GI_Sheet_Sel_SetM_Backlight_BasicCell\n{-<WH}\n");
    cmcEvMan events;
    benchsheets::Host host;

    QWidget channels;
    channels.setWindowTitle("Channels");
    channels.setGeometry(10, 30, 470, 330);
    auto list = cuiSheet::Create(&channels, "GB_Ch40", nullptr);
    list->Show();
    channels.show();

    QWidget settings;
    settings.setWindowTitle("Settings");
    settings.setGeometry(600, 30, 380, 200);
    auto sheet = cuiSheet::Create(&settings, "GB_Settings", nullptr);
    sheet->Show();
    settings.show();
    QApplication::processEvents();

    // A line range over four rows, scrolled down and right past the fixed row and column.
    cuiGrid* g = list->Grid();
    g->setFocus();
    for (int i = 0; i < 6; ++i) Key(g, Qt::Key_Right);
    for (int i = 0; i < 24; ++i) Key(g, Qt::Key_Down);
    for (int i = 0; i < 3; ++i) Key(g, Qt::Key_Down, Qt::ShiftModifier);

    // The editor on the clone comment, then the backlight's choice list.
    cuiGrid* s = sheet->Grid();
    settings.activateWindow();
    s->setFocus();
    Key(s, Qt::Key_Return);
    if (sheet->Editor()) sheet->Editor()->setText("MY RADIO");
    cmcCellCapsule capsule;
    capsule.ownerView = s;
    capsule.cell = &sheet->At(1, 2).cell;
    QRect cell = s->CellRect(1, 2);
    cell.moveTopLeft(s->viewport()->mapToGlobal(cell.topLeft()));
    auto* popup = new cuiSelectPopup(capsule, "GI_Sheet_Sel_SetM_Backlight", cell, nullptr,
                                     &indActiveCell::Serve, s);
    if (qEnvironmentVariableIsSet("SHEETSHOW_DEBUG")) {
        QApplication::processEvents();
        cuiGrid* pg = popup->Sheet()->Grid();
        qInfo("popup %d,%d %dx%d grid %dx%d viewport %dx%d visible %d cols %d rows %d w0 %d h0 %d",
              popup->x(), popup->y(), popup->width(), popup->height(), pg->width(), pg->height(),
              pg->viewport()->width(), pg->viewport()->height(), pg->isVisible(), pg->ColCount(),
              pg->RowCount(), pg->ColWidth(0), pg->RowHeight(0));
        QString marks;
        for (int r = 0; r < list->RowCount(); ++r)
            if (list->At(3, r).rowMark || list->At(3, r).inRange) marks += QString::number(r) + " ";
        qInfo("cursor %d,%d top %d left %d marked %s", g->Col(), g->Row(), g->TopRow(),
              g->LeftCol(), qPrintable(marks));
        return 0;
    }
    return app.exec();
}
