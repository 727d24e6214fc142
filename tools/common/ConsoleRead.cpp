#include "tools/common/ConsoleRead.h"

#include <cstdarg>
#include <cstdio>

namespace trftools::console {

namespace {

Number afterScan(int scanned) {
    if (scanned == EOF) {
        return Number::ENDED;
    }
    std::getc(stdin);
    return scanned == 1 ? Number::READ : Number::NOT_A_NUMBER;
}

}  // namespace

Number readSignedSize(ssize_t* value) {
    return afterScan(std::scanf("%zd", value));
}

Number readInt(int* value) {
    return afterScan(std::scanf("%d", value));
}

Line readLine(std::string* line, size_t maximum) {
    line->clear();
    bool tooLong = false;
    int c = std::getc(stdin);
    if (c == EOF) {
        return Line::ENDED;
    }
    for (; c != EOF && c != '\n'; c = std::getc(stdin)) {
        if (line->size() < maximum) {
            line->push_back(static_cast<char>(c));
        } else {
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
