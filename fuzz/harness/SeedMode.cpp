/*
 * Runs from libFuzzer's start-up hook, so seeds are written and the process exits before any input
 * is tried; the exit status is 1 if writing them failed.
 */
#include "fuzz/harness/SeedMode.h"

#include <cstdio>
#include <cstdlib>

#include "fuzz/harness/TempDirectory.h"

namespace fuzzing {

bool writeSeedFile(const std::string& directory, const std::string& name, const Bytes& bytes) {
    const std::string path = directory + "/" + name;
    if (!writeFile(path, bytes)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace fuzzing

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* directory = std::getenv("TRF_FUZZ_SEEDS");
    // An empty value counts as unset, and fuzzing goes ahead.
    if (directory != nullptr && *directory != '\0') {
        std::exit(fuzzing::writeSeeds(directory) ? 0 : 1);
    }
    return 0;
}
