// PGQ58LMADJ, the adjust utility.
#include <memory>

#include "adjust/console/clsIndOp_RigQ58LM.h"
#include "adjust/link/AdjustProgram.h"

int main(int argc, char** argv) {
    // The lambda builds the model's operations from the program's parts and hands ownership back
    // through the returned unique_ptr.
    return runAdjustProgram(argc, argv, [](AdjustProgram& p) -> std::unique_ptr<clsIndOpBase> {
        return std::make_unique<clsIndOp_RigQ58LM>(p.main(), p.com(), p.seq(), p.radio());
    });
}
