// q58clone export-csv FILE OUT.csv and import-csv FILE IN.csv OUT [--append]: the conventional
// channels of a clone file as comma-separated text, and back through the editor's own steps.
#include <QFile>
#include <cstdio>
#include <string>

#include "clone/cells/indChannelCsv.h"
#include "clone/cli/CliDocument.h"
#include "clone/cli/Commands.h"
#include "platform/AtomicFile.h"

namespace q58cli {

namespace {

// Each note goes to standard error as "file:line: text", with "not taken: " before the text of a
// refused row. The file named is the CSV the notes are about, not the clone file.
void PrintNotes(const std::string& file, const std::vector<indChannelCsv::Note>& notes) {
    for (const auto& n : notes) {
        std::fprintf(stderr, "%s:%d: %s%s\n", file.c_str(), n.line, n.refused ? "not taken: " : "",
                     n.text.c_str());
    }
}

}  // namespace

// The channels come from the working area after the editor's open path. Export notes are reported
// against the output name.
int RunExportCsv(const CliOptions& options, const CliSettings&) {
    auto document = NewDocument();
    const int result = OpenDocument(*document, options.file);
    if (result != 0) return result;
    std::vector<indChannelCsv::Note> notes;
    const std::string text = indChannelCsv::Export(document->Working(), &notes);
    PrintNotes(options.output, notes);
    // An output name of "-" sends the text to standard output. A failed flush there (a full disk)
    // gives kExitCannotWrite instead of 0.
    if (options.output == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : kExitCannotWrite;
    }
    std::string error;
    // The text goes out through platform::writeFileAtomically. On failure, only its error text is
    // shown, with the path.
    if (!platform::writeFileAtomically(options.output, text, &error)) {
        std::fprintf(stderr, "q58clone: cannot write '%s': %s\n", options.output.c_str(),
                     error.c_str());
        return kExitCannotWrite;
    }
    // The confirmation goes to standard error, so that with "-" standard output holds only the
    // CSV.
    std::fprintf(stderr, "Wrote %s\n", options.output.c_str());
    return 0;
}

int RunImportCsv(const CliOptions& options, const CliSettings&) {
    // The CSV is read whole before the clone file is opened, so an unreadable input stops with
    // kExitNoInput before any document work.
    QFile in(QString::fromLocal8Bit(options.input.c_str()));
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "q58clone: cannot read '%s': %s\n", options.input.c_str(),
                     in.errorString().toLocal8Bit().constData());
        return kExitNoInput;
    }
    const QByteArray bytes = in.readAll();
    auto document = NewDocument();
    int result = OpenDocument(*document, options.file);
    if (result != 0) return result;
    // Rows are taken into the working area of the opened document; options.append is passed on
    // unchanged to the import.
    const indChannelCsv::ImportResult r = indChannelCsv::Import(
        document->Working(), std::string_view(bytes.constData(), size_t(bytes.size())),
        options.append);
    PrintNotes(options.input, r.notes);
    // A header that cannot be used stops here, with nothing saved.
    if (r.badHeader) return kExitRowsRefused;
    std::fprintf(stderr, "%d channels taken, %d rows not taken\n", r.taken, r.refused);
    // The save happens even when some rows were refused. Overflow maps to kExitOverflow, and any
    // other non-zero result is returned as the document gave it.
    result = document->Save(options.output);
    if (result == indDocument::kOverflow) return kExitOverflow;
    if (result != 0) return result;
    std::fprintf(stderr, "Saved %s\n", options.output.c_str());
    // A saved file with refused rows still ends with kExitRowsRefused, so a script sees that the
    // import was partial.
    return r.refused > 0 ? kExitRowsRefused : 0;
}

}  // namespace q58cli
