#ifndef TOOLS_COMMON_CONSOLEREAD_H
#define TOOLS_COMMON_CONSOLEREAD_H

#include <sys/types.h>

#include <cstddef>
#include <string>

// Reading standard input the way every prompt of the tools does.
namespace trftools::console {

enum class Number {
    READ,
    NOT_A_NUMBER,  // one character of the answer has been dropped
    ENDED,
};

// One number with scanf, then one further character (the line end of a normal answer).
Number readSignedSize(ssize_t* value);
Number readInt(int* value);

// Reads numbers until `accept` takes one, which goes to `*value`; `retry` runs before
// each further read. False when the input ends first.
template <typename Accept, typename Retry>
bool readNumberUntil(ssize_t* value, Accept accept, Retry retry) {
    for (;;) {
        ssize_t read = 0;
        const Number result = readSignedSize(&read);
        if (result == Number::ENDED) {
            return false;
        }
        if (result == Number::READ && accept(read)) {
            *value = read;
            return true;
        }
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
