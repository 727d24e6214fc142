#include <syslog.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

namespace {

// Longer texts are cut: the system logger keeps far less than this of a line anyway.
constexpr size_t kMessageCapacity = 4096;
const char kDefaultIdent[] = "vantorisk";

int priorityOfLevel(unsigned int level) {
    static const int kPriorities[] = {LOG_CRIT, LOG_ERR,   LOG_WARNING,
                                      LOG_INFO, LOG_DEBUG, LOG_DEBUG};
    return level < sizeof(kPriorities) / sizeof(kPriorities[0]) ? kPriorities[level] : LOG_DEBUG;
}

// The log is opened once per ident and stays open. The logger keeps a pointer to
// the ident, so the copy lives here, and a line is written under the same lock that
// changes it: a thread logging under another ident cannot swap it mid-line.
std::mutex g_logMutex;
std::string g_openIdent;
bool g_logOpen = false;

// The caller's text is always an argument of the fixed line format, never the format.
void writeLine(const char* ident, unsigned int level, const char* sourceFile, const char* function,
               int line, const char* text) {
    const char* wanted = ident != nullptr ? ident : kDefaultIdent;
    std::lock_guard<std::mutex> hold(g_logMutex);
    if (!g_logOpen || g_openIdent != wanted) {
        g_openIdent = wanted;
        openlog(g_openIdent.c_str(), LOG_CONS | LOG_PID, LOG_SYSLOG);
        g_logOpen = true;
    }
    syslog(priorityOfLevel(level), "%s:%d:%s: %s", sourceFile != nullptr ? sourceFile : "", line,
           function != nullptr ? function : "", text);
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_RecLog(const char* ident, unsigned int level,
                                           const char* sourceFile, const char* function, int line,
                                           const char* format, ...) {
    char message[kMessageCapacity];
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // A longer text is cut at the buffer's end.
        std::vsnprintf(message, kMessageCapacity, format, args);
        va_end(args);
    }
    writeLine(ident, level, sourceFile, function, line, message);
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_RecData(const char* ident, unsigned int level,
                                            const char* sourceFile, const char* function, int line,
                                            const char* title, const unsigned char* data,
                                            size_t length) {
    char message[kMessageCapacity];
    int used = std::snprintf(message, kMessageCapacity,
                             "DATA[ %s ] length [ %zd ]: ", title != nullptr ? title : "", length);
    size_t offset = used > 0 ? std::min(static_cast<size_t>(used), kMessageCapacity - 1) : 0;
    static const char kDigits[] = "0123456789abcdef";
    // A dump that does not fit is cut at the buffer's end, keeping whole bytes.
    for (size_t i = 0; data != nullptr && i < length && offset + 2 < kMessageCapacity; ++i) {
        message[offset++] = kDigits[data[i] >> 4];
        message[offset++] = kDigits[data[i] & 0x0F];
    }
    message[offset] = '\0';
    writeLine(ident, level, sourceFile, function, line, message);
    return COMMUTIL_OK;
}
