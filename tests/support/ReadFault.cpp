#include "tests/support/ReadFault.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

char g_readFaultPath[PATH_MAX];
std::atomic<bool> g_readFaultArmed{false};

// Keyed on the file, not the name: any spelling of its path, and a file put there later.
bool isFaultedFile(FILE* stream) {
    struct stat faulted;
    struct stat read;
    return stat(g_readFaultPath, &faulted) == 0 && fstat(fileno(stream), &read) == 0 &&
           faulted.st_dev == read.st_dev && faulted.st_ino == read.st_ino;
}

__attribute__((constructor)) void armReadFaultFromEnvironment() {
    if (const char* path = std::getenv("TRF_READ_FAULT")) {
        testsupport::readFaultOnce(path);
    }
}

}  // namespace

void testsupport::readFaultOnce(const char* path) {
    std::snprintf(g_readFaultPath, sizeof(g_readFaultPath), "%s", path);
    g_readFaultArmed = true;
}

extern "C" size_t fread(void* buffer, size_t size, size_t count, FILE* stream) {
    if (g_readFaultArmed && isFaultedFile(stream) && g_readFaultArmed.exchange(false)) {
        errno = EIO;
        return 0;
    }
    using Read = size_t (*)(void*, size_t, size_t, FILE*);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "fread"));
    return next(buffer, size, count, stream);
}
