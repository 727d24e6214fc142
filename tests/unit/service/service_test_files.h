#ifndef TESTS_UNIT_SERVICE_SERVICE_TEST_FILES_H
#define TESTS_UNIT_SERVICE_SERVICE_TEST_FILES_H

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace svctest {

// A fresh directory that is removed with everything in it.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/trfservice-test.XXXXXX";
        const char* made = mkdtemp(pattern);
        m_path = made != nullptr ? made : "";
    }
    ~TempDir() {
        if (!m_path.empty()) {
            nftw(m_path.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + "/" + name; }

  private:
    static int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
        ::remove(path);
        return 0;
    }
    std::string m_path;
};

inline std::string readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The names in a directory but "." and "..", sorted.
inline std::vector<std::string> entries(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

inline mode_t permissions(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Entries of other kinds than a regular file where the service expects one of its files.
struct OddEntry {
    const char* name;
    void (*make)(const std::string& path);
};

inline void PrintTo(const OddEntry& entry, std::ostream* out) {
    *out << entry.name;
}

inline const std::vector<OddEntry>& oddEntries() {
    static const std::vector<OddEntry> kinds = {
        {"dangling symlink",
         [](const std::string& p) { symlink((p + ".gone").c_str(), p.c_str()); }},
        {"directory", [](const std::string& p) { mkdir(p.c_str(), 0700); }},
        {"symlink to dev zero", [](const std::string& p) { symlink("/dev/zero", p.c_str()); }},
        {"fifo", [](const std::string& p) { mkfifo(p.c_str(), 0600); }},
    };
    return kinds;
}

// Whether anything, a dangling symlink as well, stands at the path.
inline bool present(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// While it lives, no file of this process may grow past the given size: writes
// beyond it fail as on a full disk (root ignores read-only modes, not this limit).
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        m_oldHandler = signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limited = m_old;
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        signal(SIGXFSZ, m_oldHandler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

  private:
    struct rlimit m_old;
    sighandler_t m_oldHandler;
};

// Lays a seccomp filter over this process for good. For a child process only, such as
// that of a death test: nothing lifts it. False when the kernel refuses the filter.
template <size_t N>
bool layFilter(struct sock_filter (&filter)[N]) {
    struct sock_fprog program = {static_cast<unsigned short>(N), filter};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The system call `nr` fails with `error` from here on, as on a failing disk.
template <long nr>
bool failCalls(int error) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, nr, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return layFilter(filter);
}

// Every reading of a directory fails with EIO (opening one still works).
inline bool failDirectoryReads() {
    return failCalls<__NR_getdents64>(EIO);
}

// Every read of a file fails with EIO (opening one, and listing a directory, still work).
inline bool failFileReads() {
    return failCalls<__NR_read>(EIO);
}

// Every read of a single byte fails with EIO: a file is read whole, and then only the read
// that asks whether anything follows fails.
inline bool failOneByteReads() {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 0, 3),
        // The low half of the count, on a little-endian machine.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 1, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(EIO)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return layFilter(filter);
}

// Every opening of what is not opened as a directory fails with `error`: the files of a
// directory that can still be listed are there, but cannot be opened.
inline bool failFileOpens(int error) {
    struct sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 0, 3),
        // The low half of the flags, on a little-endian machine.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_DIRECTORY, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return layFilter(filter);
}

}  // namespace svctest

#endif
