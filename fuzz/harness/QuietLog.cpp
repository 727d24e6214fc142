// The file targets run the service's code, which logs every step. With no syslog
// daemon on a build machine each line would go to the console; here the line is
// still formatted, then dropped.
#include <syslog.h>

#include <cstdarg>
#include <cstdio>

extern "C" void openlog(const char*, int, int) {}

extern "C" void closelog() {}

extern "C" void syslog(int, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
}
