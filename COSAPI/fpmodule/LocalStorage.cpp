/*
 * Resolves the directory of a host store and supplies the path, directory and removal helpers
 * shared by such stores. The constructor passes its directory once through getRealPath, which puts
 * a relative path below the program's directory, found by getAbsolutePath from /proc/self/exe.
 * mkdirs creates a path from the top down; rmdirs empties one from the bottom up, calling itself
 * through removeEntry.
 */
#include "COSAPI/fpmodule/LocalStorage.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"

namespace {

constexpr size_t kPathBuffer = 2048;
// Directories made here hold templates and images: the owner's alone.
constexpr mode_t kDirectoryMode = 0700;

COSAPI_RET copyOut(const std::string& text, char* out, unsigned long capacity) {
    // The capacity has to cover the terminating zero as well; when it is too small, out is left
    // untouched.
    if (text.size() + 1 > capacity) {
        return cosret::BUFFER_TOO_SMALL;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return cosret::OK;
}

// Another process making the same directory at the same time is no failure.
bool makeDirectory(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0) {
        return true;
    }
    return mkdir(path.c_str(), kDirectoryMode) == 0 || errno == EEXIST;
}

// Removes one entry of a directory being emptied; entries that are neither
// regular files nor directories (links among them) are left alone.
bool removeEntry(const std::string& directory, const CommUtilDirEntry& entry) {
    const std::string path = directory + entry.name;
    if (entry.type == DT_REG) {
        return unlink(path.c_str()) == 0;
    }
    if (entry.type == DT_DIR) {
        // The slash is needed because rmdirs forms the paths of its entries by plain
        // concatenation.
        return LocalStorage::rmdirs((path + "/").c_str()) == cosret::OK;
    }
    // Counts as handled, yet the entry still sits in the directory, so the final rmdir in rmdirs
    // fails and the caller gets UNKOWN.
    return true;
}

}  // namespace

LocalStorage::LocalStorage(const char* directory) {
    char resolved[kPathBuffer] = {};
    getRealPath(directory, resolved, sizeof(resolved));
    m_dirPath = resolved;
}

LocalStorage::~LocalStorage() = default;

COSAPI_RET LocalStorage::getAbsolutePath(char* path, unsigned long capacity) {
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    char target[kPathBuffer] = {};
    // readlink adds no terminating zero; the zeroed buffer and the byte held back supply it.
    if (readlink("/proc/self/exe", target, sizeof(target) - 1) < 1) {
        return cosret::UNKOWN;
    }
    const char* slash = std::strrchr(target, '/');
    if (slash == nullptr) {
        return cosret::OK;
    }
    // Keeps the slash: /opt/app/tool gives /opt/app/.
    return copyOut(std::string(target, static_cast<size_t>(slash + 1 - target)), path, capacity);
}

COSAPI_RET LocalStorage::getRealPath(const char* path, char* out, unsigned long capacity) {
    if (path == nullptr || out == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (path[0] == '/') {
        return copyOut(path, out, capacity);
    }
    char directory[kPathBuffer] = {};
    const COSAPI_RET ret = getAbsolutePath(directory, sizeof(directory));
    if (ret != cosret::OK) {
        return ret;
    }
    return copyOut(std::string(directory) + path, out, capacity);
}

COSAPI_RET LocalStorage::mkdirs(const char* path) {
    if (path == nullptr || std::strlen(path) >= kPathBuffer) {
        return cosret::ARGUMENTBAD;
    }
    const std::string whole = path;
    // Starting at 1 skips a leading slash, whose prefix would be empty. For /a/b/ the loop makes
    // /a and /a/b; the call after it makes the last part of a path without a closing slash.
    for (size_t i = 1; i < whole.size(); ++i) {
        if ((whole[i] == '/' || whole[i] == '\\') && !makeDirectory(whole.substr(0, i))) {
            return cosret::FILE_NOT_FOUND;
        }
    }
    if (!whole.empty() && !makeDirectory(whole)) {
        return cosret::FILE_NOT_FOUND;
    }
    return cosret::OK;
}

COSAPI_RET LocalStorage::rmdirs(const char* path) {
    if (path == nullptr || std::strlen(path) >= kPathBuffer) {
        return cosret::ARGUMENTBAD;
    }
    std::vector<CommUtilDirEntry> entries;
    const COSAPI_RET listed = cosret::fromListing(CommUtil_ListDirectory(path, entries));
    if (listed != cosret::OK) {
        return listed;
    }
    // The first failure ends the loop: entries already removed are gone, the rest stay.
    for (const CommUtilDirEntry& entry : entries) {
        if (!removeEntry(path, entry)) {
            return cosret::UNKOWN;
        }
    }
    return rmdir(path) == 0 ? cosret::OK : cosret::UNKOWN;
}

COSAPI_RET LocalStorage::fileExists(const char* path) {
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return access(path, F_OK) == 0 ? cosret::OK : cosret::FILE_NOT_FOUND;
}

COSAPI_RET LocalStorage::removeFile(const char* path) {
    if (path == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return unlink(path) == 0 || errno == ENOENT ? cosret::OK : cosret::UNKOWN;
}
