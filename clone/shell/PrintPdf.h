#pragma once
// The printed record of a clone file from the command line:
//     PGQ58LM --print-pdf OUT.pdf FILE
// opens FILE with the usual checks and prints every sheet of the tree (Print All) into OUT.pdf,
// without showing a window. Exit status 0; on failure the file's result code (its message on
// standard error), 2 for a bad command line, 74 when the PDF cannot be written.

// Whether the command line asks for it (its first argument is the switch).
bool printPdfRequested(int argc, char** argv);
// Runs it; the exit status.
int runPrintPdf(int argc, char** argv);

constexpr const char* kPrintPdfSwitch = "--print-pdf";
