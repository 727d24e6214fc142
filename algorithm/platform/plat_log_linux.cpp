/*
 * Prints the algorithm's log lines to standard output, dropping those below a threshold that
 * set_debug_level changes at run time.
 */
#include "algorithm/platform/plat_log_linux.h"

#include <cstdarg>
#include <cstdio>

uint32_t g_log_level = ALGO_LOG_INFO;

namespace {

constexpr int kMessageCapacity = 1024;

const char* orEmpty(const char* text) {
    return text != nullptr ? text : "";
}

}  // namespace

void output_log(int level, const char* /*tag*/, const char* file, const char* function, int line,
                const char* format, ...) {
    // Compared in 64 bits: a level of -1 stored in the unsigned threshold becomes 4294967295 and
    // silences errors too.
    if (format == nullptr || static_cast<int64_t>(level) < static_cast<int64_t>(g_log_level)) {
        return;
    }
    char message[kMessageCapacity];
    va_list args;
    va_start(args, format);
    // Text beyond 1023 characters is cut off.
    std::vsnprintf(message, sizeof(message), format, args);
    va_end(args);
    std::printf(level == ALGO_LOG_ERROR ? "ERROR !! [%s] [%s:%d] %s \n" : "[%s] [%s:%d] %s \n",
                orEmpty(file), orEmpty(function), line, message);
    // Lines reach the console whole, also when the program ends abruptly afterwards.
    std::fflush(stdout);
}

void set_debug_level(int level) {
    // Logged before the change, so the old threshold decides whether it appears.
    output_log(ALGO_LOG_ERROR, "RBS", "", "", 0, "set_debug_level %d -> %d",
               static_cast<int>(g_log_level), level);
    g_log_level = static_cast<uint32_t>(level);
}
