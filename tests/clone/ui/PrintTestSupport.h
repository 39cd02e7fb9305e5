#pragma once
// Reading printed PDF files back in tests, with poppler's pdfinfo and pdftotext.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <algorithm>
#include <string>
#include <vector>

namespace printtest {

// Text of every page of a PDF (pdftotext -layout), in page order.
inline std::vector<std::string> PdfPages(const std::string& path) {
    QProcess p;
    p.start("pdftotext", {"-layout", QString::fromStdString(path), "-"});
    EXPECT_TRUE(p.waitForFinished(60000)) << "pdftotext did not finish";
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const std::string all = p.readAllStandardOutput().toStdString();
    std::vector<std::string> pages;
    size_t at = 0;
    for (size_t ff; (ff = all.find('\f', at)) != std::string::npos; at = ff + 1)
        pages.push_back(all.substr(at, ff - at));
    return pages;
}

// The page count pdfinfo reports (-1 when it fails).
inline int PdfPageCount(const std::string& path) {
    QProcess p;
    p.start("pdfinfo", {QString::fromStdString(path)});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return -1;
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(out);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The first text of a page up to a wide gap: the print title at the top left.
inline std::string FirstWords(const std::string& page) {
    const size_t start = page.find_first_not_of(" \n");
    if (start == std::string::npos) return {};
    const size_t end = std::min(page.find("  ", start), page.find('\n', start));
    return page.substr(start, end - start);
}

// Runs of blanks made one (pdftotext keeps one blank between the words of a title).
inline std::string Squeezed(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' || out.empty() || out.back() != ' ') out += c;
    return out;
}

// The title of every page.
inline std::vector<std::string> PageTitles(const std::string& path) {
    std::vector<std::string> titles;
    for (const std::string& page : PdfPages(path)) titles.push_back(FirstWords(page));
    return titles;
}

inline size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

}  // namespace printtest
