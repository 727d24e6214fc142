// The module check with a check left behind: its module answers later than the budget,
// after the verdict. Each case runs in a fresh process of its own (nothing of other tests
// on its bus or in its exit handlers) that reports on its standard error, where the
// sanitizers also report a touch of freed memory. A case's module is never destroyed: the
// process ends under it, as under a preloaded one.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <thread>

#include "emulator/module/ModuleEmulator.h"
#include "tests/unit/deviceio/UsbTestSupport.h"
#include "tools/common/TestFPModule.h"

namespace {

using ::testing::AllOf;
using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// Beyond the budget, so that the check is counted as timed out and goes on after its run.
constexpr std::chrono::milliseconds kLateReply(1000);

// Whatever the case prints goes where the death test reads, beside the sanitizers' reports.
void printToStderr() {
    std::fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
    setvbuf(stdout, nullptr, _IOLBF, 0);
}

// The threads of this process: a late check has ended when its thread has.
size_t lateReplyThreads() {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                             std::filesystem::directory_iterator()));
}

// An end of the process that takes its time after the destructors (an exit handler, a leak
// check): long enough for the late reply to come.
void lateReplyExitPause() {
    std::this_thread::sleep_for(2 * kLateReply);
}

const auto kNoSanitizerReport = AllOf(Not(HasSubstr("Sanitizer")), Not(HasSubstr("runtime error")));

class ModuleCheckLateReply : public ::testing::Test {
  protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// The tool ends with its verdict and its status while a check still waits: nothing it
// leaves behind may run into what the end of the process tears down. The pause is laid
// before anything of the run exists, so that the run's objects are torn down before it.
TEST_F(ModuleCheckLateReply, TheToolEndsUnderTheCheckLeftBehind) {
    EXPECT_EXIT(
        {
            std::atexit(lateReplyExitPause);
            printToStderr();
            emu::ModuleEmulator module;
            module.slowNextReply(kLateReply);
            trftools::runCheckTool();
        },
        ::testing::ExitedWithCode(0x11),
        AllOf(ContainsRegex("device [0-9]+ timeout, stopTime=[0-9]+, startTime=[0-9]+\n"),
              ContainsRegex("No device\ncomsume time: [0-9]+\nFAIL\n"), kNoSanitizerReport));
}

// A check that ends after its run, while the process lives on, leaves the run's freed
// records alone.
TEST_F(ModuleCheckLateReply, ACheckEndingAfterItsRunWritesNothing) {
    EXPECT_EXIT(
        {
            printToStderr();
            emu::ModuleEmulator module;
            module.slowNextReply(kLateReply);
            const size_t before = lateReplyThreads();
            const COSAPI_RET ret = trftools::enumFPModule_multiThread();
            const bool ended = usbtest::eventually([&] { return lateReplyThreads() == before; });
            std::fflush(stdout);
            std::_Exit(ret == cosret::ENUM_FAIL && ended ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        AllOf(ContainsRegex("No device\n.*check [^ ]+ finish, time = [0-9]+, ret = 0\n"),
              kNoSanitizerReport));
}

}  // namespace
