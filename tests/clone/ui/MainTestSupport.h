#pragma once
// The editor's main window on the offscreen platform for tests: the program's overlays (with
// extra test entries when given), the event manager and a main form with the main window object
// built into it.
#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "clone/cells/CellsTestSupport.h"
#include "clone/cells/cmcEvMan.h"
#include "clone/model/indDocument.h"
#include "clone/ui/cuiMain.h"

namespace maintest {

// Pictures that differ by colour, one per index.
inline std::vector<QIcon> Pictures(int count) {
    std::vector<QIcon> out;
    for (int i = 0; i < count; ++i) {
        QPixmap pm(16, 16);
        pm.fill(QColor::fromHsv((i * 29) % 360, 200, 200));
        out.emplace_back(pm);
    }
    return out;
}

// Runs the event loop until cond holds (bounded).
inline bool Pump(const std::function<bool()>& cond,
                 std::chrono::milliseconds bound = std::chrono::seconds(5)) {
    return testsupport::waitUntil(cond, bound, [] { QApplication::processEvents(); });
}

class MainWindow {
  public:
    explicit MainWindow(const std::string& extraOverlay = {}) : overlays(extraOverlay) {}
    ~MainWindow() {
        main.reset();
        form.reset();
        // Events still queued are delivered, so the event manager's round timer stops.
        Pump([this] { return !events.RoundScheduled(); }, std::chrono::seconds(2));
    }

    // Builds the user interface with the current settings.
    void Build(bool show = true) {
        form = std::make_unique<QMainWindow>();
        form->resize(900, 600);
        main = std::make_unique<cuiMain>("PGQ58LM", indDocument::kImageSize, settings);
        main->initialFolder = testsupport::binDir();
        main->BuildUI(*form, Pictures(12), Pictures(13));
        if (show) {
            form->show();
            QApplication::processEvents();
        }
    }

    cellstest::Overlays overlays;
    cmcEvMan events;
    cuiSettings settings;
    std::unique_ptr<QMainWindow> form;
    std::unique_ptr<cuiMain> main;
};

}  // namespace maintest
