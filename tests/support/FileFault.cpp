// Preloaded under a program in the end-to-end tests, beside the failing listing: chosen
// files that are there fail to open or to read, as on a failing disk or a file denied.
// TRF_FILE_FAULTS lists them, separated by commas, each as "<call>:<errno>:<path>": with
// the call "open" every open() of the file fails with that errno, with "read" every read()
// from it, with "readend" every read() from its end (the one that asks whether more
// follows; the file's bytes themselves are read). The fault follows the file that stands at
// the path, whatever path reaches it.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct FileFault {
    std::string call;
    int error;
    std::string path;
};

std::vector<FileFault> parseFaults() {
    std::vector<FileFault> faults;
    const char* text = std::getenv("TRF_FILE_FAULTS");
    std::string rest = text != nullptr ? text : "";
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string entry = rest.substr(0, comma);
        rest = comma == std::string::npos ? "" : rest.substr(comma + 1);
        const size_t first = entry.find(':');
        const size_t second = entry.find(':', first == std::string::npos ? first : first + 1);
        if (second != std::string::npos) {
            faults.push_back({entry.substr(0, first),
                              std::atoi(entry.substr(first + 1, second - first - 1).c_str()),
                              entry.substr(second + 1)});
        }
    }
    return faults;
}

const std::vector<FileFault>& faults() {
    static const std::vector<FileFault> parsed = parseFaults();
    return parsed;
}

// The errno of the fault laid on this call of the file `info` describes; 0 for none.
int faultOf(const char* call, const struct stat& info) {
    for (const FileFault& fault : faults()) {
        struct stat faulted;
        if (fault.call == call && stat(fault.path.c_str(), &faulted) == 0 &&
            faulted.st_dev == info.st_dev && faulted.st_ino == info.st_ino) {
            return fault.error;
        }
    }
    return 0;
}

// Whether a fault is laid on `call` of the file that `looked` (a stat of it that answered 0)
// describes in `info`; errno is then the fault's, and otherwise as it was.
bool faulted(const char* call, int looked, const struct stat& info, int savedErrno) {
    const int error = looked == 0 ? faultOf(call, info) : 0;
    errno = error != 0 ? error : savedErrno;
    return error != 0;
}

// Whether the descriptor stands at the end of the file `info` describes.
bool atEnd(int fd, const struct stat& info) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    return at >= 0 && at >= info.st_size;
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    using Open = int (*)(const char*, int, ...);
    static const Open next = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "open"));
    va_list arguments;
    va_start(arguments, flags);
    const bool creates = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    const mode_t mode = creates ? va_arg(arguments, mode_t) : 0;
    va_end(arguments);
    const int savedErrno = errno;
    struct stat info;
    if (!faults().empty() && faulted("open", stat(path, &info), info, savedErrno)) {
        return -1;
    }
    return next(path, flags, mode);
}

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
    using Read = ssize_t (*)(int, void*, size_t);
    static const Read next = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "read"));
    const int savedErrno = errno;
    struct stat info = {};
    const int looked = faults().empty() ? -1 : fstat(fd, &info);
    if (faulted("read", looked, info, savedErrno) ||
        (looked == 0 && atEnd(fd, info) && faulted("readend", looked, info, savedErrno))) {
        return -1;
    }
    errno = savedErrno;
    return next(fd, buffer, count);
}
