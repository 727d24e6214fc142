#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

namespace {

constexpr size_t kMessageCapacity = 1024 * 1024;
const char kDefaultIdent[] = "vantorisk";

int priorityOfLevel(unsigned int level) {
    static const int kPriorities[] = {LOG_CRIT, LOG_ERR,   LOG_WARNING,
                                      LOG_INFO, LOG_DEBUG, LOG_DEBUG};
    return level < sizeof(kPriorities) / sizeof(kPriorities[0]) ? kPriorities[level] : LOG_DEBUG;
}

std::unique_ptr<char[]> newMessageBuffer() {
    return std::unique_ptr<char[]>(new (std::nothrow) char[kMessageCapacity]);
}

// The caller's text is always an argument of the fixed line format, never the format.
void writeLine(const char* ident, unsigned int level, const char* sourceFile, const char* function,
               int line, const char* text) {
    openlog(ident != nullptr ? ident : kDefaultIdent, LOG_CONS | LOG_PID, LOG_SYSLOG);
    syslog(priorityOfLevel(level), "%s:%d:%s: %s", sourceFile != nullptr ? sourceFile : "", line,
           function != nullptr ? function : "", text);
    closelog();
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_RecLog(const char* ident, unsigned int level,
                                           const char* sourceFile, const char* function, int line,
                                           const char* format, ...) {
    std::unique_ptr<char[]> message = newMessageBuffer();
    if (!message) {
        return COMMUTIL_HOST_MEMORY;
    }
    message[0] = '\0';
    if (format != nullptr) {
        va_list args;
        va_start(args, format);
        // A longer text is cut at the buffer's end.
        std::vsnprintf(message.get(), kMessageCapacity, format, args);
        va_end(args);
    }
    writeLine(ident, level, sourceFile, function, line, message.get());
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_RecData(const char* ident, unsigned int level,
                                            const char* sourceFile, const char* function, int line,
                                            const char* title, const unsigned char* data,
                                            size_t length) {
    std::unique_ptr<char[]> message = newMessageBuffer();
    if (!message) {
        return COMMUTIL_HOST_MEMORY;
    }
    int used = std::snprintf(message.get(), kMessageCapacity,
                             "DATA[ %s ] length [ %zd ]: ", title != nullptr ? title : "", length);
    size_t offset = used > 0 ? static_cast<size_t>(used) : 0;
    static const char kDigits[] = "0123456789abcdef";
    // A dump that does not fit is cut at the buffer's end, keeping whole bytes.
    for (size_t i = 0; data != nullptr && i < length && offset + 2 < kMessageCapacity; ++i) {
        message[offset++] = kDigits[data[i] >> 4];
        message[offset++] = kDigits[data[i] & 0x0F];
    }
    message[offset] = '\0';
    writeLine(ident, level, sourceFile, function, line, message.get());
    return COMMUTIL_OK;
}
