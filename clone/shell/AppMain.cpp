#include "clone/shell/AppMain.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "clone/cells/cmcEvMan.h"
#include "clone/shell/PrintPdf.h"
#include "clone/shell/TForm1.h"
#include "clone/shell/TForm1Images.h"
#include "clone/shell/indEnviron.h"
#include "clone/shell/indMain.h"
#include "clone/text/cmcGTex.h"
#include "platform/Messages.h"
#include "platform/QtPlatform.h"

namespace {

const char* const kMutexName = "Vexa PG-Q58LM APP Exclusive Mutex";
const char* const kSettingsKey = "Software\\Vexa\\PG-Q58LM";
const char* const kModel = "PGQ58LM";
// The size of the model's decoded data: the working area of the memory image.
constexpr size_t kDecodedDataSize = 3385430;
// Exit status when the single-instance lock cannot be used.
constexpr int kLockFailedStatus = 1;

}  // namespace

int runCloningProgram(int argc, char** argv) {
    if (printPdfRequested(argc, argv)) return runPrintPdf(argc, argv);
    QElapsedTimer sinceStart;
    sinceStart.start();
    platform::setProgramName(kModel);
    platform::catchCloseSignals();

    // The main objects, in their fixed order; they are destroyed in the reverse order when this
    // function returns, the settings store last (it writes the settings back).
    indEnviron settings(kMutexName, kSettingsKey, kSettingsKey);
    if (settings.LockFailed()) {
        // Neither first nor second copy: say why, and do not run unguarded.
        QApplication app(argc, argv);
        platform::installQtMessagePresenter();
        platform::showMessage(platform::executableFileName(), settings.LockFailureText(),
                              platform::MsgIcon::Error, platform::MsgButtons::Ok);
        return kLockFailedStatus;
    }
    if (!settings.FirstInstance()) return 0;  // a second copy ends silently
    cmcGTex gtex;
    RegisterGTex(&gtex);
    cmcHelpGTex helpGtex;
    RegisterHelpGTex(&helpGtex);
    cmcEvMan evMan;
    indMain main(kModel, kDecodedDataSize);

    platform::GuardedApplication app(argc, argv);
    platform::installQtMessagePresenter();

    platform::CloseOnSignal closer;

    TForm1 form(settings, main, app.arguments());
    form.show();
    closer.setMainWindow(&form);

    // For start-up benchmarks and the install check: report the time to the shown window and
    // how many of the form's pictures draw, and leave.
    if (std::getenv("Q58_STARTUP_PROBE")) {
        QTimer::singleShot(0, &form, [&] {
            std::printf("shown %lld ms\n", static_cast<long long>(sinceStart.elapsed()));
            std::printf("pictures %d of %d\n", TForm1Images::DrawnCount(),
                        TForm1Images::kPictureCount);
            std::fflush(stdout);
            form.close();
        });
    }
    const int status = app.exec();
    // Events still queued are delivered (to nobody who minds) so the event manager's timer stops
    // and goes with it.
    main.ReleaseUI();
    QElapsedTimer drain;
    drain.start();
    while (evMan.RoundScheduled() && drain.elapsed() < 500)
        app.processEvents(QEventLoop::WaitForMoreEvents, 20);
    RegisterHelpGTex(nullptr);
    RegisterGTex(nullptr);
    return status;
}
