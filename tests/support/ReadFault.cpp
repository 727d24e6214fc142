/*
 * Stands in front of the C library's stat, fread and read and makes them fail with EIO for chosen
 * files; other calls reach the next definition, found through dlsym with RTLD_NEXT. The
 * testsupport functions lay a fault in globals that the replaced calls consult from whatever
 * thread they run on. A fault on stat or fread is spent by the first call that meets it, while one
 * on read lasts until it is lifted.
 */
#include "tests/support/ReadFault.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

char g_readFaultPath[PATH_MAX];
std::atomic<bool> g_readFaultArmed{false};
struct stat g_statFaultFile;
std::atomic<bool> g_statFaultArmed{false};
std::mutex g_failingReadsMutex;
std::vector<struct stat> g_failingReads;
std::atomic<bool> g_readsFail{false};

bool isSameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Keyed on the file, not the name: any spelling of its path, and a file put there later.
// The look at the path goes past the replaced `stat`, which must not see it.
bool isFaultedFile(FILE* stream) {
    struct stat faulted;
    struct stat read;
    return fstatat(AT_FDCWD, g_readFaultPath, &faulted, 0) == 0 &&
           fstat(fileno(stream), &read) == 0 && isSameFile(faulted, read);
}

bool readFails(int fd) {
    struct stat info;
    // The flag is tested first, so that with no fault laid a read costs neither an fstat nor the
    // lock.
    if (!g_readsFail || fstat(fd, &info) != 0) {
        return false;
    }
    std::lock_guard<std::mutex> hold(g_failingReadsMutex);
    return std::any_of(g_failingReads.begin(), g_failingReads.end(),
                       [&](const struct stat& file) { return isSameFile(file, info); });
}

// Runs when the binary is loaded, before main; the flag it raises is constant-initialized, so no
// later initializer resets it.
__attribute__((constructor)) void armReadFaultFromEnvironment() {
    if (const char* path = std::getenv("TRF_READ_FAULT")) {
        testsupport::readFaultOnce(path);
    }
}

}  // namespace

void testsupport::readFaultOnce(const char* path) {
    std::snprintf(g_readFaultPath, sizeof(g_readFaultPath), "%s", path);
    // Raised only after the path is written, so a thread that sees the flag also sees the whole
    // path.
    g_readFaultArmed = true;
}

void testsupport::statFaultOnce(const char* path) {
    // A path that cannot be looked up leaves the fault disarmed, even one armed earlier.
    g_statFaultArmed = fstatat(AT_FDCWD, path, &g_statFaultFile, 0) == 0;
}

void testsupport::failReads(const char* path) {
    struct stat file;
    if (fstatat(AT_FDCWD, path, &file, 0) == 0) {
        std::lock_guard<std::mutex> hold(g_failingReadsMutex);
        g_failingReads.push_back(file);
        g_readsFail = true;
    }
}

void testsupport::liftReadFaults() {
    std::lock_guard<std::mutex> hold(g_failingReadsMutex);
    // Only the lasting read faults go; an armed stat or fread fault stays armed.
    g_failingReads.clear();
    g_readsFail = false;
}

extern "C" int stat(const char* path, struct stat* info) noexcept {
    using Stat = int (*)(const char*, struct stat*);
    static const Stat next = reinterpret_cast<Stat>(dlsym(RTLD_NEXT, "stat"));
    const int ret = next(path, info);
    // The exchange comes last: a stat of another file leaves the fault armed, and of two threads
    // that reach it together only one fails.
    if (ret == 0 && g_statFaultArmed && isSameFile(*info, g_statFaultFile) &&
        g_statFaultArmed.exchange(false)) {
        errno = EIO;
        return -1;
    }
    return ret;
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

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    if (readFails(fd)) {
        errno = EIO;
        return -1;
    }
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    return next(fd, buffer, count);
}
