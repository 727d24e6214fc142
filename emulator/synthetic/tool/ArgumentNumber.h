#ifndef EMULATOR_SYNTHETIC_TOOL_ARGUMENTNUMBER_H
#define EMULATOR_SYNTHETIC_TOOL_ARGUMENTNUMBER_H

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace fpsynth {

// A command-line argument as a whole decimal number of at most `limit`; false for no
// argument, a sign, trailing text or a value above the limit.
inline bool parseArgumentNumber(const char* text, uint64_t limit, uint64_t& value) {
    if (text == nullptr || *text < '0' || *text > '9') {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0' || parsed > limit) {
        return false;
    }
    value = parsed;
    return true;
}

// A command-line argument as a finite decimal number from 0 to `limit`; false for no
// argument, trailing text or a value outside the range.
inline bool parseArgumentReal(const char* text, double limit, double& value) {
    if (text == nullptr || ((*text < '0' || *text > '9') && *text != '.')) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text, &end);
    if (errno != 0 || *end != '\0' || !(parsed >= 0.0 && parsed <= limit)) {
        return false;
    }
    value = parsed;
    return true;
}

}  // namespace fpsynth

#endif
