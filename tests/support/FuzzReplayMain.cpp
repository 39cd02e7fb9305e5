// Replays fuzz inputs (files or folders of files) through LLVMFuzzerTestOneInput when the
// compiler has no libFuzzer.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Folders are walked recursively, skipping "." and "..", in readdir's order. A path stat cannot
// read is ignored. Each file is read whole in binary and passed to the target once.
static void replay(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        if (DIR* d = opendir(path.c_str())) {
            while (dirent* e = readdir(d)) {
                const std::string n = e->d_name;
                if (n != "." && n != "..") replay(path + "/" + n);
            }
            closedir(d);
        }
        return;
    }
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

// Prints "replayed" and returns 0 once every argument has been replayed; the target's return value
// is not checked.
int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) replay(argv[i]);
    std::printf("replayed\n");
    return 0;
}
