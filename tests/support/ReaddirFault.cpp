// Preloaded under a program in the end-to-end tests: the listing of one directory fails
// where it would hand out one entry, with EIO, as on a failing disk. TRF_READDIR_FAIL_DIR
// names the directory (any path that leads to it), TRF_READDIR_FAIL_AT the entry.
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

bool isFailingDirectory(DIR* dir) {
    const char* path = std::getenv("TRF_READDIR_FAIL_DIR");
    struct stat wanted;
    struct stat open;
    return path != nullptr && stat(path, &wanted) == 0 && fstat(dirfd(dir), &open) == 0 &&
           wanted.st_dev == open.st_dev && wanted.st_ino == open.st_ino;
}

// The next definition of `name` (readdir or readdir64) with the fault laid over it.
template <class Entry>
Entry* readWithFault(DIR* dir, const char* name) {
    using Read = Entry* (*)(DIR*);
    const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, name));
    Entry* entry = next(dir);
    const char* at = std::getenv("TRF_READDIR_FAIL_AT");
    if (entry != nullptr && at != nullptr && std::strcmp(entry->d_name, at) == 0 &&
        isFailingDirectory(dir)) {
        errno = EIO;
        return nullptr;
    }
    return entry;
}

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
    return readWithFault<dirent>(dir, "readdir");
}

extern "C" dirent64* readdir64(DIR* dir) {
    return readWithFault<dirent64>(dir, "readdir64");
}
