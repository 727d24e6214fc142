/*
 * Writes the current local time as text into the caller's buffer. The three public functions
 * differ only in the Stamp they pass to stamp, which takes one reading from now and returns the
 * same buffer, so a call can stand directly as a printf argument.
 */
#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

struct Now {
    struct tm local;
    long milliseconds;
};

Now now() {
    struct timeval tv {};
    // One reading supplies both seconds and milliseconds, so they belong to the same instant.
    gettimeofday(&tv, nullptr);
    Now result{};
    const time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &result.local);
    // Division drops the remainder: 987654 microseconds give 987.
    result.milliseconds = static_cast<long>(tv.tv_usec / 1000);
    return result;
}

enum class Stamp { READABLE, DIGITS, DIGITS_WITHOUT_MS };

char* stamp(char* buffer, size_t size, Stamp kind) {
    if (buffer == nullptr) {
        return buffer;
    }
    const Now t = now();
    // tm_year counts from 1900 and tm_mon from 0.
    const int year = t.local.tm_year + 1900;
    const int month = t.local.tm_mon + 1;
    const struct tm& l = t.local;
    // With the terminator, the layouts need 24, 18 and 15 bytes; snprintf cuts the text to fit a
    // smaller size.
    switch (kind) {
        case Stamp::READABLE:
            std::snprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d:%03ld", year, month,
                          l.tm_mday, l.tm_hour, l.tm_min, l.tm_sec, t.milliseconds);
            break;
        case Stamp::DIGITS:
            std::snprintf(buffer, size, "%04d%02d%02d%02d%02d%02d%03ld", year, month, l.tm_mday,
                          l.tm_hour, l.tm_min, l.tm_sec, t.milliseconds);
            break;
        case Stamp::DIGITS_WITHOUT_MS:
            std::snprintf(buffer, size, "%04d%02d%02d%02d%02d%02d", year, month, l.tm_mday,
                          l.tm_hour, l.tm_min, l.tm_sec);
            break;
    }
    return buffer;
}

}  // namespace

char* test_util_get_time(char* buffer, size_t size) {
    return stamp(buffer, size, Stamp::READABLE);
}

char* test_util_get_time_ex(char* buffer, size_t size) {
    return stamp(buffer, size, Stamp::DIGITS);
}

char* test_util_get_time_ex_without_ms(char* buffer, size_t size) {
    return stamp(buffer, size, Stamp::DIGITS_WITHOUT_MS);
}

}  // namespace trftools
