/*
 * Replaces, lists, reads and enciphers whole files so that a failure is reported and not mistaken
 * for a shorter result. A write goes to a marked temporary file beside the target, which is synced
 * and then renamed; the cleanup functions recognise that mark and remove what an interrupted write
 * left. Reads first learn the size of the stream and check it against a limit. The file cipher
 * joins both halves: it reads everything into memory, runs SM4-CBC and writes the result through
 * the same replacing write.
 */
#include "COSAPI/DeviceIo/CommUtility/CommUtil_File.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/crypto.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"

namespace {

constexpr size_t kCipherBlock = 16;

// Gives "." for a bare name and "/" for "/x", so the result can always be opened as a directory.
std::string directoryOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

constexpr size_t kUniqueLength = 6;
// Marks the temporary files of these writes: a name that only looks like one of them,
// such as a ".<name>.backup" that someone keeps beside the file, is never taken for one.
constexpr const char kTemporaryMark[] = ".tmp.";
// Leaves out the terminating NUL that sizeof counts.
constexpr size_t kMarkLength = sizeof(kTemporaryMark) - 1;

// A leading dot keeps the temporary file out of every listing of record files.
std::string temporaryTemplate(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string head = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return head + "." + name + kTemporaryMark + std::string(kUniqueLength, 'X');
}

// The name of the file whose write made a temporary file of this name, as
// temporaryTemplate and mkostemp make them: ".<name>.tmp.<six of letters and digits>".
// Empty for any other name.
std::string writtenNameOf(const std::string& name) {
    // The name must be longer than dot, mark and unique part together (1 + 5 + 6 = 12), so the
    // written name is not empty and the offsets below cannot wrap.
    if (name.size() <= 1 + kMarkLength + kUniqueLength || name[0] != '.') {
        return "";
    }
    const size_t unique = name.size() - kUniqueLength;
    const size_t mark = unique - kMarkLength;
    if (name.compare(mark, kMarkLength, kTemporaryMark) != 0) {
        return "";
    }
    for (size_t i = unique; i < name.size(); ++i) {
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) {
            return "";
        }
    }
    // For ".key.tmp.a1B2c3" the unique part starts at 9 and the mark at 4, which leaves the three
    // characters "key" after the dot.
    return name.substr(1, mark - 1);
}

// A write may take only part of the data, so the loop goes on from what is done. An interrupted
// call is repeated; a result of 0 counts as failure, since repeating it might never end.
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

// The path without the slashes that end it: "link/" would follow a link.
std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Unlike directoryOf, this drops repeated slashes too, so each step of isAbsent really moves up:
// "a//b" gives "a".
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return withoutTrailingSlashes(path.substr(0, slash + 1));
}

// Whether nothing is at `path` because an entry is missing from a directory that is
// there; a link on the way that leads nowhere (a store not mounted yet) is not that.
bool isAbsent(const char* path) {
    std::string at = withoutTrailingSlashes(path);
    struct stat info;
    if (lstat(at.c_str(), &info) == 0 || errno != ENOENT) {
        return false;
    }
    // Climbs to the nearest entry that exists. With only "/a" present, "/a/b/c" goes through
    // "/a/b" to "/a", a directory, so the path is absent. If "/a/b" is a link to nowhere, lstat
    // finds the link and the stat below fails, so it is not absent.
    do {
        at = parentOf(at);
    } while (lstat(at.c_str(), &info) != 0 && errno == ENOENT && at != "/" && at != ".");
    return stat(at.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Some file systems report DT_UNKNOWN for each entry; the lookup is relative to the open
// directory, so no path has to be built.
unsigned char entryType(int dirFd, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN) {
        return entry->d_type;
    }
    struct stat info;
    if (fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return DT_UNKNOWN;
    }
    return static_cast<unsigned char>(IFTODT(info.st_mode));
}

}  // namespace

CommUtilFileWrite CommUtil_WriteWholeFile(const char* path, const void* data, size_t length,
                                          mode_t mode) {
    if (path == nullptr || (data == nullptr && length != 0)) {
        return CommUtilFileWrite::NOT_CREATED;
    }
    std::string pattern = temporaryTemplate(path);
    // mkostemp replaces the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return CommUtilFileWrite::NOT_CREATED;
    }
    // mkostemp creates the file with owner-only access; fchmod sets exactly `mode`, which the
    // umask does not reduce. The data is synced before the rename, or a crash could leave the new
    // name on incomplete contents.
    bool ok = fchmod(fd, mode) == 0 &&
              writeAll(fd, static_cast<const unsigned char*>(data), length) && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure; its own
    // error also stops the rename.
    ok = close(fd) == 0 && ok;
    ok = ok && std::rename(name.data(), path) == 0;
    if (!ok) {
        unlink(name.data());
        return CommUtilFileWrite::NOT_WRITTEN;
    }
    // Errors of this sync are not reported: the new contents are already in place under the
    // target's name.
    syncDirectory(directoryOf(path));
    return CommUtilFileWrite::WRITTEN;
}

void CommUtil_RemoveWriteLeftovers(const char* directory, const CommUtilWrittenName& written) {
    std::vector<CommUtilDirEntry> entries;
    if (directory == nullptr ||
        CommUtil_ListDirectory(directory, entries) != CommUtilListing::LISTED) {
        return;
    }
    for (const CommUtilDirEntry& entry : entries) {
        const std::string target = writtenNameOf(entry.name);
        // Three conditions guard the unlink: a regular file, a name of the temporary form, and a
        // target that the caller says it writes.
        if (entry.type == DT_REG && !target.empty() && written(target)) {
            unlink((std::string(directory) + "/" + entry.name).c_str());
        }
    }
}

void CommUtil_RemoveWriteLeftoversOf(const char* path) {
    if (path == nullptr) {
        return;
    }
    const std::string file = path;
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the name.
    const std::string name = file.substr(file.rfind('/') + 1);
    CommUtil_RemoveWriteLeftovers(directoryOf(file).c_str(),
                                  [&name](const std::string& target) { return target == name; });
}

CommUtilListing CommUtil_ListDirectory(const char* path, std::vector<CommUtilDirEntry>& entries) {
    entries.clear();
    DIR* dir = opendir(path);
    if (dir == nullptr) {
        // errno is tested before isAbsent runs, because the calls in there overwrite it.
        return errno == ENOENT && isAbsent(path) ? CommUtilListing::ABSENT
                                                 : CommUtilListing::FAILED;
    }
    for (;;) {
        // The end of the listing and its failure both answer null: only errno tells.
        errno = 0;
        const dirent* entry = readdir(dir);
        if (entry == nullptr) {
            break;
        }
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            entries.push_back({entry->d_name, entryType(dirfd(dir), entry)});
        }
    }
    // Taken before closedir, which may change errno.
    const bool whole = errno == 0;
    closedir(dir);
    if (!whole) {
        entries.clear();
        return CommUtilListing::FAILED;
    }
    return CommUtilListing::LISTED;
}

int CommUtil_OpenRegular(const char* path) {
    // O_NONBLOCK keeps the open of a pipe without a writer from blocking.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return -1;
    }
    struct stat info;
    // Checks the opened descriptor and not the path, so the file tested is the one returned even
    // if the path is replaced meanwhile.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        // Set after close, which could overwrite it.
        errno = EINVAL;
        return -1;
    }
    return fd;
}

bool CommUtil_MayBeRegularFile(const char* path) {
    struct stat info;
    if (stat(path, &info) == 0) {
        return S_ISREG(info.st_mode);
    }
    // Other errors, such as a denied directory on the way, leave the question open and so answer
    // true.
    return errno != ENOENT && errno != ENOTDIR && errno != ELOOP;
}

CommUtilFileRead CommUtil_StreamSize(FILE* stream, size_t limit, size_t* size) {
    if (fseeko(stream, 0, SEEK_END) != 0) {
        return CommUtilFileRead::NO_SIZE;
    }
    const off_t end = ftello(stream);
    if (end < 0 || fseeko(stream, 0, SEEK_SET) != 0) {
        return CommUtilFileRead::NO_SIZE;
    }
    // `end` is not negative here, so the cast keeps its value, and the wide type compares it with
    // the limit before it is narrowed to size_t.
    if (static_cast<unsigned long long>(end) > limit) {
        return CommUtilFileRead::TOO_LARGE;
    }
    *size = static_cast<size_t>(end);
    return CommUtilFileRead::READ;
}

CommUtilFileRead CommUtil_ReadStream(FILE* stream, size_t limit, void* buffer, size_t* length) {
    size_t size = 0;
    const CommUtilFileRead sized = CommUtil_StreamSize(stream, limit, &size);
    if (sized != CommUtilFileRead::READ) {
        return sized;
    }
    // Both cases report the size and read nothing; only a real but short buffer is an error.
    if (buffer == nullptr || *length < size) {
        const bool shortBuffer = buffer != nullptr;
        *length = size;
        return shortBuffer ? CommUtilFileRead::TOO_SMALL : CommUtilFileRead::READ;
    }
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    // StreamSize has left the stream at its start. A file that shrank after it was measured ends
    // in a read of 0 bytes and gives NOT_READ.
    for (size_t done = 0; done < size;) {
        const size_t got = std::fread(bytes + done, 1, size - done, stream);
        if (got == 0) {
            return CommUtilFileRead::NOT_READ;
        }
        done += got;
    }
    *length = size;
    return CommUtilFileRead::READ;
}

CommUtilFileRead CommUtil_ReadWholeStream(FILE* stream, size_t limit,
                                          std::vector<unsigned char>& bytes) {
    size_t size = 0;
    CommUtilFileRead read = CommUtil_ReadStream(stream, limit, nullptr, &size);
    if (read != CommUtilFileRead::READ) {
        return read;
    }
    bytes.assign(size, 0);
    // The size is measured again here. A file that has grown since the first call gives TOO_SMALL,
    // and one that has shrunk gives the smaller size, to which the vector is then cut.
    read = CommUtil_ReadStream(stream, limit, bytes.data(), &size);
    bytes.resize(read == CommUtilFileRead::READ ? size : 0);
    return read;
}

bool CommUtil_ReadUpTo(int fd, void* buffer, size_t capacity, size_t* got) {
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    *got = 0;
    while (*got < capacity) {
        const ssize_t n = read(fd, bytes + *got, capacity - *got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // 0 is the end of the file and counts as success, with `*got` below the capacity; a
            // negative result is an error.
            return n == 0;
        }
        *got += static_cast<size_t>(n);
    }
    return true;
}

CommUtilFileCipher CommUtil_CipherFile(FILE* source, size_t limit, const char* target, mode_t mode,
                                       const unsigned char* key, const unsigned char* iv,
                                       bool encrypt) {
    // Starts out as not read and not written, so a stage that is never reached does not look done.
    // Callers check read, then cipher, then write.
    CommUtilFileCipher result;
    std::vector<unsigned char> in;
    result.read = CommUtil_ReadWholeStream(source, limit, in);
    if (result.read != CommUtilFileRead::READ) {
        return result;
    }
    // Padding adds 1 to 16 bytes when encrypting: 32 bytes of input give 48 of output. The cipher
    // does not test the capacity, so this room is required.
    std::vector<unsigned char> out(in.size() + kCipherBlock);
    size_t produced = 0;
    result.cipher =
        CommUtil_sm4_cbc(key, iv, in.data(), in.size(), out.data(), &produced, 1, encrypt ? 1 : 0);
    if (result.cipher == commutil::COMMUTIL_OK) {
        result.write = CommUtil_WriteWholeFile(target, out.data(), produced, mode);
    }
    // Either buffer may hold the clear text, depending on the direction, so both are wiped, also
    // when the cipher or the write failed.
    OPENSSL_cleanse(in.data(), in.size());
    OPENSSL_cleanse(out.data(), out.size());
    return result;
}
