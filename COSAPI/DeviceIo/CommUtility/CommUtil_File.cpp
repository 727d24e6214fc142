#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A leading dot keeps the temporary file out of every listing of record files.
std::string temporaryTemplate(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return head + "." + name + ".XXXXXX";
}

bool writeAll(int fd, const unsigned char* data, size_t length) {
    size_t done = 0;
    while (done < length) {
        const ssize_t written = write(fd, data + done, length - done);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The rename itself becomes durable only once the directory is synced.
void syncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

}  // namespace

CommUtilFileWrite CommUtil_WriteWholeFile(const char* path, const void* data, size_t length,
                                          mode_t mode) {
    if (path == nullptr || (data == nullptr && length != 0)) {
        return CommUtilFileWrite::NOT_CREATED;
    }
    std::string pattern = temporaryTemplate(path);
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return CommUtilFileWrite::NOT_CREATED;
    }
    bool ok = fchmod(fd, mode) == 0 &&
              writeAll(fd, static_cast<const unsigned char*>(data), length) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(name.data(), path) == 0;
    if (!ok) {
        unlink(name.data());
        return CommUtilFileWrite::NOT_WRITTEN;
    }
    syncDirectory(directoryOf(path));
    return CommUtilFileWrite::WRITTEN;
}
