// PGQ58LMADJ, the adjust utility.
#include "adjust/link/AdjustProgram.h"

int main(int argc, char** argv) {
    return runAdjustProgram(argc, argv);
}
