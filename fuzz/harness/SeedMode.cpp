#include "fuzz/harness/SeedMode.h"

#include <cstdio>
#include <cstdlib>

namespace fuzzing {

bool writeSeedFile(const std::string& directory, const std::string& name, const Bytes& bytes) {
    const std::string path = directory + "/" + name;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    const bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* directory = std::getenv("TRF_FUZZ_SEEDS");
    if (directory != nullptr && *directory != '\0') {
        std::exit(fuzzing::writeSeeds(directory) ? 0 : 1);
    }
    return 0;
}
