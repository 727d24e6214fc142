// Preloaded under the programs of the end-to-end tests: what they send to the system log
// is appended to the file TRF_SYSLOG_FILE names, a line each, with the time, the thread and
// the priority, so that a failed test can show what the service did. A machine without a
// system logger, as a build machine often is, would drop those lines or put them on its
// console. Without the variable the lines go to the system log as before.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr size_t kLineCapacity = 4096;

std::mutex g_identMutex;
std::string g_ident;

const char* capturePath() {
    return std::getenv("TRF_SYSLOG_FILE");
}

// One write per line, to a file opened for appending: lines of several threads and
// processes never mix.
void appendLine(const char* path, int priority, const char* format, va_list args) {
    char text[kLineCapacity];
    std::vsnprintf(text, sizeof(text), format, args);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    std::string ident;
    {
        std::lock_guard<std::mutex> hold(g_identMutex);
        ident = g_ident;
    }
    char line[kLineCapacity + 128];
    const int length =
        std::snprintf(line, sizeof(line), "%02d:%02d:%02d.%03ld %s[%d/%ld] <%d> %s\n",
                      local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
                      ident.c_str(), static_cast<int>(getpid()),
                      static_cast<long>(syscall(SYS_gettid)), LOG_PRI(priority), text);
    if (length <= 0) {
        return;
    }
    const size_t size = std::min(static_cast<size_t>(length), sizeof(line) - 1);
    line[size - 1] = '\n';  // also where the line was cut
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        return;
    }
    if (write(fd, line, size) < 0) {
        // A line lost fails nothing of the program's.
    }
    close(fd);
}

template <class Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

void forward(int priority, const char* format, va_list args) {
    using Next = void (*)(int, const char*, va_list);
    static const Next real = next<Next>("vsyslog");
    if (real != nullptr) {
        real(priority, format, args);
    }
}

void capture(int priority, const char* format, va_list args) {
    const char* path = capturePath();
    if (path != nullptr && format != nullptr) {
        appendLine(path, priority, format, args);
    } else {
        forward(priority, format, args);
    }
}

}  // namespace

extern "C" void openlog(const char* ident, int option, int facility) {
    {
        std::lock_guard<std::mutex> hold(g_identMutex);
        g_ident = ident != nullptr ? ident : "";
    }
    using Next = void (*)(const char*, int, int);
    static const Next real = next<Next>("openlog");
    if (capturePath() == nullptr && real != nullptr) {
        real(ident, option, facility);
    }
}

extern "C" void syslog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    capture(priority, format, args);
    va_end(args);
}

extern "C" void __syslog_chk(int priority, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    capture(priority, format, args);
    va_end(args);
}
