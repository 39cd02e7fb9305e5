#pragma once
// The document as the command-line tool opens it: the initial file of the first model
// designation (a missing or bad one ends the tool with "Cannot open '<path>'."), then the
// editor's whole open path: checks, expand, normalise.
#include <memory>
#include <string>

#include "clone/model/indDocument.h"

namespace q58cli {

// A document with the initial file loaded and a new document made.
std::unique_ptr<indDocument> NewDocument();
// Opens path into the document; the clone file result (reported on standard error).
int OpenDocument(indDocument& document, const std::string& path);

}  // namespace q58cli
