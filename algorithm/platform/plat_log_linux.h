#ifndef ALGORITHM_PLATFORM_PLAT_LOG_LINUX_H
#define ALGORITHM_PLATFORM_PLAT_LOG_LINUX_H

#include <cstdint>

// Levels of the algorithm's log: 3 trace (silent by default), 4 information,
// 6 error (printed with a prefix).
enum : int { ALGO_LOG_TRACE = 3, ALGO_LOG_INFO = 4, ALGO_LOG_ERROR = 6 };

// A message is printed when its level is at least this value.
extern uint32_t g_log_level;

// Prints one line to standard output; the tag names the module and is not printed.
void output_log(int level, const char* tag, const char* file, const char* function, int line,
                const char* format, ...) __attribute__((format(printf, 6, 7)));
void set_debug_level(int level);

// The source file's and the function's own names go with every line.
#define ALGO_LOG(level, tag, ...) \
    output_log((level), (tag), __FILE_NAME__, __func__, __LINE__, __VA_ARGS__)

#endif
