/*
 * Reads answers from standard input a line at a time and turns them into range-checked numbers.
 * readNumber takes a line through readLine and passes it to parseNumber, so a refused answer is
 * already consumed when the caller asks again.
 */
#include "tools/common/ConsoleRead.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace trftools::console {

namespace {

// Longer answers are no number anybody types.
constexpr size_t kMaxNumberLine = 64;

Number parseNumber(const std::string& line, long long minimum, long long maximum,
                   long long* value) {
    const char* text = line.c_str();
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it, so an old ERANGE would refuse a good
    // number.
    errno = 0;
    const long long number = std::strtoll(text, &end, 10);
    const size_t rest = static_cast<size_t>(end - text);
    // " 42 " passes; "42x", "4 2" and an empty line do not.
    if (end == text || line.find_first_not_of(" \t\r", rest) != std::string::npos) {
        return Number::NOT_A_NUMBER;
    }
    if (errno == ERANGE || number < minimum || number > maximum) {
        return Number::OUT_OF_RANGE;
    }
    *value = number;
    return Number::READ;
}

}  // namespace

Number readNumber(long long minimum, long long maximum, long long* value) {
    std::string line;
    switch (readLine(&line, kMaxNumberLine)) {
        case Line::ENDED:
            return Number::ENDED;
        case Line::TOO_LONG:
            return Number::NOT_A_NUMBER;
        case Line::READ:
            break;
    }
    return parseNumber(line, minimum, maximum, value);
}

void refuse(Number why, long long minimum, long long maximum) {
    std::printf("%s: enter a number from %lld to %lld\n",
                why == Number::OUT_OF_RANGE ? "Out of range" : "Not a number", minimum, maximum);
}

Line readLine(std::string* line, size_t maximum) {
    line->clear();
    bool tooLong = false;
    int c = std::getc(stdin);
    // Only an end of input before any character counts as ENDED; a last line without a line end is
    // still an answer.
    if (c == EOF) {
        return Line::ENDED;
    }
    for (; c != EOF && c != '\n'; c = std::getc(stdin)) {
        if (line->size() < maximum) {
            line->push_back(static_cast<char>(c));
        } else {
            // Reading goes on to the line end, or the remainder would be taken for the next
            // answer.
            tooLong = true;
        }
    }
    return tooLong ? Line::TOO_LONG : Line::READ;
}

void prompt(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::fflush(stdout);
}

}  // namespace trftools::console
