/*
 * Checks what the logger passes to the system log: identity, priority, line layout and cuts in
 * length. The syslog functions defined here with C linkage are linked in place of the C library's,
 * so the logger's calls end in g_lines. An openlog call sets the current identity and options, and
 * each later line takes a copy of them. The fixture empties the lines before a test but keeps the
 * identity and the open count, because the log stays open from one test to the next.
 */
#include <gtest/gtest.h>
#include <syslog.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

// The test binary stands in for the system logger so that what the logger
// hands over can be read back.
namespace {

// One call to syslog, together with the openlog arguments in force when it was made.
struct LoggedLine {
    std::string ident;
    int option;
    int facility;
    int priority;
    std::string text;
    // Set by closelog on the newest line, so it shows whether the log was closed after that line.
    bool closed;
};

// Other tests in this binary log from several threads at once.
std::recursive_mutex g_linesMutex;
std::vector<LoggedLine> g_lines;
std::string g_ident;
int g_option;
int g_facility;
// Counts over the whole process and is not reset, so a test compares it with a value read
// beforehand.
int g_openCount;

// Expands the format as the system logger would, so the tests see the final text. The buffer is
// larger than the logger's 4095-character message limit, so the cut they measure is not made here.
void recordLine(int priority, const char* format, va_list args) {
    char text[16384];
    std::vsnprintf(text, sizeof(text), format, args);
    std::lock_guard<std::recursive_mutex> hold(g_linesMutex);
    g_lines.push_back({g_ident, g_option, g_facility, priority, text, false});
}

}  // namespace

extern "C" void openlog(const char* ident, int option, int facility) {
    std::lock_guard<std::recursive_mutex> hold(g_linesMutex);
    // The string is copied, so a recorded identity does not depend on how long the caller's
    // pointer stays valid.
    g_ident = ident != nullptr ? ident : "(null)";
    ++g_openCount;
    g_option = option;
    g_facility = facility;
}

extern "C" void syslog(int priority, const char* format, ...) {
    va_list args;
    va_start(args, format);
    recordLine(priority, format, args);
    va_end(args);
}

// With fortified builds glibc's header turns syslog calls into this one, which has an extra flag
// argument. Without it those lines would go past the recorder to the real log.
extern "C" void __syslog_chk(int priority, int, const char* format, ...) {
    va_list args;
    va_start(args, format);
    recordLine(priority, format, args);
    va_end(args);
}

extern "C" void closelog(void) {
    std::lock_guard<std::recursive_mutex> hold(g_linesMutex);
    if (!g_lines.empty()) {
        g_lines.back().closed = true;
    }
}

namespace {

using namespace commutil;

class CommUtilLog : public testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard<std::recursive_mutex> hold(g_linesMutex);
        g_lines.clear();
    }
};

TEST_F(CommUtilLog, LineFormatIdentAndOptions) {
    ASSERT_EQ(
        CommUtil_RecLog("trfinger", 4, "service.cpp", "enroll", 42, "slot %d of %s", 3, "bob"),
        COMMUTIL_OK);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].ident, "trfinger");
    EXPECT_EQ(g_lines[0].option, LOG_CONS | LOG_PID);
    EXPECT_EQ(g_lines[0].facility, LOG_SYSLOG);
    EXPECT_EQ(g_lines[0].priority, LOG_DEBUG);
    EXPECT_EQ(g_lines[0].text, "service.cpp:42:enroll: slot 3 of bob");
}

TEST_F(CommUtilLog, TheLogIsOpenedOncePerIdentAndStaysOpen) {
    const int before = g_openCount;
    CommUtil_RecLog("once-a", 4, "f", "g", 1, "first");
    CommUtil_RecLog("once-a", 4, "f", "g", 2, "second");
    // Two lines under one identity cost one openlog; the change to "once-b" costs the second.
    EXPECT_EQ(g_openCount, before + 1);
    CommUtil_RecLog("once-b", 4, "f", "g", 3, "third");
    EXPECT_EQ(g_openCount, before + 2);
    ASSERT_EQ(g_lines.size(), 3u);
    EXPECT_EQ(g_lines[2].ident, "once-b");
    for (const LoggedLine& line : g_lines) {
        EXPECT_FALSE(line.closed);
    }
}

TEST_F(CommUtilLog, LongTextIsCutAtTheBuffer) {
    const std::string longText(10000, 'x');
    ASSERT_EQ(CommUtil_RecLog("t", 4, "f", "g", 1, "%s", longText.c_str()), COMMUTIL_OK);
    ASSERT_EQ(g_lines.size(), 1u);
    // The cut applies to the message alone: 4095 characters remain after the 7 of "f:1:g: ", which
    // makes 4102 in all.
    EXPECT_EQ(g_lines[0].text, "f:1:g: " + std::string(4095, 'x'));
    g_lines.clear();
    // A dump with null data and length 0 is accepted, and its title is cut at the same limit.
    ASSERT_EQ(CommUtil_RecData("t", 4, "f", "g", 1, longText.c_str(), nullptr, 0), COMMUTIL_OK);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text.size(), std::string("f:1:g: ").size() + 4095);
}

TEST_F(CommUtilLog, NullIdentFallsBack) {
    CommUtil_RecLog(nullptr, 1, "f.cpp", "fn", 1, "x");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].ident, "vantorisk");
}

TEST_F(CommUtilLog, LevelToPriority) {
    // Levels 0 to 3 map to critical, error, warning and info, passing over notice (5). From 4
    // upwards all give debug (7), and 0xFFFFFFFF shows that a huge level is clamped and not used
    // as an index.
    const int expected[] = {2, 3, 4, 6, 7, 7, 7, 7};
    const unsigned int levels[] = {0, 1, 2, 3, 4, 5, 9, 0xFFFFFFFFu};
    for (size_t i = 0; i < sizeof(levels) / sizeof(levels[0]); ++i) {
        g_lines.clear();
        CommUtil_RecLog("t", levels[i], "f", "g", 1, "m");
        ASSERT_EQ(g_lines.size(), 1u);
        EXPECT_EQ(g_lines[0].priority, expected[i]) << "level " << levels[i];
    }
}

// A "%n" taken as a conversion would write to memory and "%s" would read an argument that was not
// passed, so outside text has to travel as an argument.
TEST_F(CommUtilLog, OutsideTextIsNeverAFormat) {
    // Conversion characters in the file, function or argument text stay literal.
    CommUtil_RecLog("t", 4, "%n%s.cpp", "%x", 5, "%s", "user %s %n");
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, "%n%s.cpp:5:%x: user %s %n");
    g_lines.clear();
    CommUtil_RecData("t", 4, "f", "g", 1, "%s%n", reinterpret_cast<const unsigned char*>("\x01"),
                     1);
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].text, "f:1:g: DATA[ %s%n ] length [ 1 ]: 01");
}

TEST_F(CommUtilLog, HexDump) {
    const unsigned char data[] = {0x01, 0xAB};
    ASSERT_EQ(CommUtil_RecData("t", 4, "file.cpp", "fn", 9, "T", data, 2), COMMUTIL_OK);
    ASSERT_EQ(g_lines.size(), 1u);
    // The length is printed in decimal and the bytes as lower-case hex without separators.
    EXPECT_EQ(g_lines[0].text, "file.cpp:9:fn: DATA[ T ] length [ 2 ]: 01ab");
}

TEST_F(CommUtilLog, OversizedDumpIsCutNotOverrun) {
    // In full this would take 1,200,000 hex digits. The call must still succeed and hand over a
    // single line.
    std::vector<unsigned char> data(600000, 0x5A);
    ASSERT_EQ(CommUtil_RecData("t", 4, "f", "g", 1, "big", data.data(), data.size()), COMMUTIL_OK);
    ASSERT_EQ(g_lines.size(), 1u);
}

}  // namespace
