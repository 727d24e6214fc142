/*
 * Finds the directory of the running executable, makes paths absolute against it, and creates or
 * empties directory trees. A relative path is resolved from the executable's directory, not from
 * the current one: test_util_expand_path_to_absolute gets that directory from
 * test_util_set_app_dir and appends the path. initTestContext takes its directory from argv[0]
 * instead, so there it can be relative.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

constexpr mode_t kDirectoryMode = 0755;

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};

// lstat looks at a link itself, so a dangling link counts as existing.
bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// Unlike exists, this follows links, so a link to a directory passes.
bool isDirectory(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// Empties the directory open at `fd` (which it takes over). Links are removed,
// never followed, so nothing outside the tree is touched.
bool emptyDirectory(int fd) {
    // fdopendir takes over fd only when it succeeds; from then on DirCloser closes it, and only
    // the failure path needs close.
    std::unique_ptr<DIR, DirCloser> dir(fdopendir(fd));
    if (!dir) {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(dir.get())) {
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) {
            continue;
        }
        struct stat info {};
        if (fstatat(dirfd(dir.get()), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            return false;
        }
        if (S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW makes the open fail if the entry has become a link since fstatat. The
            // child must be emptied before unlinkat, because AT_REMOVEDIR accepts only an empty
            // directory. Each level of recursion keeps its descriptor open.
            const int child =
                openat(dirfd(dir.get()), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0 || !emptyDirectory(child) ||
                unlinkat(dirfd(dir.get()), name, AT_REMOVEDIR) != 0) {
                return false;
            }
        } else if (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)) {
            if (unlinkat(dirfd(dir.get()), name, 0) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

COSAPI_RET test_util_set_app_dir(char* buffer, size_t size) {
    if (buffer == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    char path[kPathSize];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
    if (length < 0) {
        return cosret::UNKOWN;
    }
    // readlink cuts a long target silently and adds no terminator, so a completely filled buffer
    // is treated as cut.
    if (static_cast<size_t>(length) >= sizeof(path)) {
        return cosret::BUFFER_TOO_SMALL;
    }
    const char* slash = static_cast<const char*>(memrchr(path, '/', static_cast<size_t>(length)));
    if (slash == nullptr) {
        return cosret::OK;
    }
    // The slash is kept: for /opt/t/tool this is 7, and the caller's buffer needs 8 bytes.
    const size_t directory = static_cast<size_t>(slash - path) + 1;
    if (size < directory + 1) {
        return cosret::BUFFER_TOO_SMALL;
    }
    memcpy(buffer, path, directory);
    buffer[directory] = '\0';
    return cosret::OK;
}

COSAPI_RET test_util_expand_path_to_absolute(const char* path, char* buffer, size_t size) {
    if (path == nullptr || buffer == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const size_t length = strlen(path);
    size_t directory = 0;
    if (path[0] != '/') {
        if (size == 0) {
            return cosret::BUFFER_TOO_SMALL;
        }
        // test_util_set_app_dir can return OK without writing, and strlen below needs a terminated
        // string.
        buffer[0] = '\0';
        const COSAPI_RET ret = test_util_set_app_dir(buffer, size);
        if (ret != cosret::OK) {
            return ret;
        }
        directory = strlen(buffer);
    }
    if (size < directory + length + 1) {
        return cosret::BUFFER_TOO_SMALL;
    }
    memcpy(buffer + directory, path, length + 1);
    return cosret::OK;
}

COSAPI_RET test_util_expand_path_to_absolute(const std::string& path, std::string& out) {
    char buffer[kPathSize];
    const COSAPI_RET ret = test_util_expand_path_to_absolute(path.c_str(), buffer, sizeof(buffer));
    // out keeps its old value on failure.
    if (ret == cosret::OK) {
        out = buffer;
    }
    return ret;
}

COSAPI_RET test_util_mkdirs(const char* path) {
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const std::string whole(path);
    if (whole.empty()) {
        return cosret::OK;
    }
    if (whole.size() >= kPathSize) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // Starting at 1 skips a leading slash, which would give an empty prefix. For /a/b/c the loop
    // handles /a and /a/b, and the whole path follows after it.
    for (size_t i = 1; i < whole.size(); ++i) {
        if (whole[i] != '/' && whole[i] != '\\') {
            continue;
        }
        const std::string prefix = whole.substr(0, i);
        if (!exists(prefix)) {
            std::printf("mkdir %s\n", prefix.c_str());
            if (mkdir(prefix.c_str(), kDirectoryMode) != 0) {
                return cosret::FILE_NOT_FOUND;
            }
        }
    }
    if (!exists(whole) && mkdir(path, kDirectoryMode) != 0) {
        return cosret::FILE_NOT_FOUND;
    }
    // exists also accepts a plain file, so this check is what rejects a path that ends in one.
    return isDirectory(path) ? cosret::OK : cosret::FILE_NOT_FOUND;
}

COSAPI_RET test_util_rmdir(const char* directory) {
    if (directory == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return cosret::FILE_NOT_FOUND;
    }
    // emptyDirectory closes fd on success and on failure. The directory itself stays.
    return emptyDirectory(fd) ? cosret::OK : cosret::UNKOWN;
}

void initTestContext(_testContext* context, int argc, char** argv) {
    if (context == nullptr || argc == 0 || argv == nullptr || argv[0] == nullptr) {
        return;
    }
    const char* slash = strrchr(argv[0], '/');
    if (slash == nullptr) {
        return;
    }
    const size_t length = static_cast<size_t>(slash - argv[0]) + 1;
    // Equality is refused too, since the terminator needs one more byte. Every early return leaves
    // appDir unchanged.
    if (length >= sizeof(context->appDir)) {
        return;
    }
    memcpy(context->appDir, argv[0], length);
    context->appDir[length] = '\0';
}

}  // namespace trftools
