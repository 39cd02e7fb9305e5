// PGQ58LM, the cloning program.
#include "clone/shell/AppMain.h"

int main(int argc, char** argv) {
    return runCloningProgram(argc, argv);
}
