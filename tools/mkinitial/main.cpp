// mkinitial: writes the initial files of both model designations (run by the build).
//   mkinitial FILE0 FILE1
#include <cstdio>

#include "clone/image/indDocFile.h"
#include "tools/mkinitial/InitialData.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkinitial FILE0 FILE1\n");
        return 64;
    }
    for (int designation = 0; designation < 2; ++designation) {
        cmcEeprom image;
        if (!initialdata::Build(designation, image)) {
            std::fprintf(stderr, "mkinitial: the default memory does not fit\n");
            return 1;
        }
        const char* path = argv[1 + designation];
        if (indDocFile::Save(path, image, true) != 0) {
            std::fprintf(stderr, "mkinitial: cannot write %s\n", path);
            return 1;
        }
    }
    return 0;
}
