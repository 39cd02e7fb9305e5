/*
 * Turns a help context number into a page path and anchor, and shows help pages in one browser
 * window that is built on first use and reused. Resolve reads the numbered lines of the
 * GI_Help_Context_Page text until an empty or '#' line, and joins the matching page to the
 * contents file's folder. Show checks that the page exists, builds the window if none is open,
 * remembers the contents page for the Contents button and loads the page. The window deletes
 * itself when closed, which empties both guarded pointers, so the next Show builds it again.
 */
#include "clone/ui/cuiHelpTopic.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdlib>

#include "clone/text/cmcGTex.h"

namespace cuiHelpTopic {

namespace {

QPointer<QWidget> g_window;
QPointer<QTextBrowser> g_browser;
// Replaced by every Show, so the Contents button leads to the contents page named by the most
// recent call.
QUrl g_contents;

// Back and Forward start disabled and then follow the browser's history signals; the window title
// follows the document title of each new source.
void Build() {
    auto* w = new QWidget(nullptr, Qt::Window);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->resize(720, 560);
    auto* layout = new QVBoxLayout(w);
    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QObject::tr("< Back"), w);
    auto* forward = new QPushButton(QObject::tr("Forward >"), w);
    auto* contents = new QPushButton(QObject::tr("Contents"), w);
    bar->addWidget(back);
    bar->addWidget(forward);
    bar->addWidget(contents);
    bar->addStretch();
    layout->addLayout(bar);
    auto* browser = new QTextBrowser(w);
    // Links the view cannot load as pages of its own are handed to the desktop's URL handler
    // instead of being loaded in the view.
    browser->setOpenExternalLinks(true);
    layout->addWidget(browser);
    back->setEnabled(false);
    forward->setEnabled(false);
    QObject::connect(back, &QPushButton::clicked, browser, &QTextBrowser::backward);
    QObject::connect(forward, &QPushButton::clicked, browser, &QTextBrowser::forward);
    QObject::connect(contents, &QPushButton::clicked, browser,
                     [browser] { browser->setSource(g_contents); });
    QObject::connect(browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    QObject::connect(browser, &QTextBrowser::forwardAvailable, forward, &QPushButton::setEnabled);
    QObject::connect(browser, &QTextBrowser::sourceChanged, w,
                     [w, browser] { w->setWindowTitle(browser->documentTitle()); });
    g_window = w;
    g_browser = browser;
}

}  // namespace

// Context 0 or below, or an overlay without the table, gives the contents page with no anchor.
// Example: contents ".../help/index.htm" and the line "120\tpage5.htm#s2" give, for context 120,
// the file ".../help/page5.htm" and the anchor "s2".
Target Resolve(const std::string& contentsFile, int32_t context) {
    Target t{contentsFile, {}};
    cmcHelpGTex& help = HelpGTex();
    if (context <= 0 || !help.HasKey("GI_Help_Context_Page")) return t;
    // The folder keeps its trailing slash; a path without a slash gives an empty folder, so the
    // page name is used as it stands.
    const size_t slash = contentsFile.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : contentsFile.substr(0, slash + 1);
    for (int n = 0;; ++n) {
        const std::string line = help.GetText("GI_Help_Context_Page", n);
        if (line.empty() || line[0] == '#') break;
        const size_t tab = line.find('\t');
        // atol reads only the leading number, so each line's number before the tab is compared; a
        // line without a tab is skipped and does not end the scan.
        if (tab == std::string::npos || std::atol(line.c_str()) != context) continue;
        const std::string target = line.substr(tab + 1);
        const size_t hash = target.find('#');
        t.file = folder + target.substr(0, hash);
        // With no '#', substr(0, npos) keeps the whole target as the file and the anchor stays
        // empty. The first matching line wins.
        if (hash != std::string::npos) t.anchor = target.substr(hash + 1);
        break;
    }
    return t;
}

bool Show(const Target& target, const std::string& contentsFile) {
    const QString file = QString::fromLocal8Bit(target.file.c_str());
    // The check comes before Build, so a missing page leaves no empty window behind.
    if (!QFileInfo(file).isFile()) return false;
    if (!g_window) Build();
    QUrl url = QUrl::fromLocalFile(file);
    g_contents = QUrl::fromLocalFile(QString::fromLocal8Bit(contentsFile.c_str()));
    // The anchor becomes the URL fragment, which the browser scrolls to after loading.
    if (!target.anchor.empty()) url.setFragment(QString::fromStdString(target.anchor));
    g_browser->setSource(url);
    // show, raise and activateWindow bring a reused window to the front as well as a new one.
    g_window->show();
    g_window->raise();
    g_window->activateWindow();
    return true;
}

QWidget* Window() {
    return g_window.data();
}
QTextBrowser* Browser() {
    return g_browser.data();
}

}  // namespace cuiHelpTopic
