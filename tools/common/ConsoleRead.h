#ifndef TOOLS_COMMON_CONSOLEREAD_H
#define TOOLS_COMMON_CONSOLEREAD_H

#include <cstddef>
#include <string>

// Reading standard input the way every prompt of the tools does.
namespace trftools::console {

enum class Number {
    READ,
    NOT_A_NUMBER,
    OUT_OF_RANGE,
    ENDED,
};

// One line is one answer: a whole number from `minimum` to `maximum`, with nothing but
// blanks around it. `*value` is set only when the answer is READ.
Number readNumber(long long minimum, long long maximum, long long* value);

// Says on a line of its own why an answer was refused and which numbers are allowed.
void refuse(Number why, long long minimum, long long maximum);

// Reads answers until one is a number from `minimum` to `maximum`, which goes to
// `*value`; a refused answer is told why, then `retry` runs. False when the input ends
// first.
template <typename Retry>
bool readNumberUntil(long long minimum, long long maximum, long long* value, Retry retry) {
    for (;;) {
        const Number result = readNumber(minimum, maximum, value);
        if (result == Number::READ) {
            return true;
        }
        if (result == Number::ENDED) {
            return false;
        }
        refuse(result, minimum, maximum);
        retry();
    }
}

enum class Line {
    READ,
    TOO_LONG,  // the whole line has been dropped
    ENDED,
};

// One line without its line end, of at most `maximum` characters.
Line readLine(std::string* line, size_t maximum);

// Prints a prompt and makes it visible before input is awaited.
void prompt(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace trftools::console

#endif
