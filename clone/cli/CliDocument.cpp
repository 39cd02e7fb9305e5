/*
 * Creates a document with BuildUp(0) and opens a clone file into it, passing back OpenFile's
 * result code.
 */
#include "clone/cli/CliDocument.h"

namespace q58cli {

std::unique_ptr<indDocument> NewDocument() {
    auto document = std::make_unique<indDocument>();
    document->BuildUp(0);
    return document;
}

int OpenDocument(indDocument& document, const std::string& path) {
    return document.OpenFile(path);
}

}  // namespace q58cli
