#ifndef TOOLS_COMMON_TESTFPMODULE_H
#define TOOLS_COMMON_TESTFPMODULE_H

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "COSAPI/COSAPI.h"

// The check of every attached fingerprint module at once: one thread per module
// connects, lets it check itself, gives it a channel key and has it prove that it
// is genuine; the caller's thread collects the outcomes within a time budget.
namespace trftools {

// Milliseconds a module's check may take, counted from its own thread's start.
constexpr uint64_t kCheckBudgetMs = 800;

enum CheckState : uint32_t {
    CHECK_IDLE = 0,       // thread not yet running
    CHECK_RUNNING = 1,    // start time taken, element copied
    CHECK_DONE = 2,       // result stored, not yet collected
    CHECK_COLLECTED = 3,  // result taken or timed out; final
};

// One per enumeration element. Both sides move `state` only by compare-and-set, so
// a collected or timed-out record stays collected.
struct _check_param {
    std::atomic<uint32_t> state{CHECK_IDLE};
    const _COSAPI_ENUM_ELEMENT* element = nullptr;
    std::atomic<COSAPI_RET> result{cosret::UNKOWN};
    std::atomic<uint64_t> startTime{0};
    pthread_t threadId{};
};

void initCheckParam(_check_param* record);
std::unique_ptr<_check_param[]> newCheckParams(size_t count);

// The thread body; `record` is the element's _check_param.
void* check_thread_func(void* record);

// The run of enumFPModule_multiThread that goes on now, and `store`, run only while run
// `run` goes on: its records are freed when it ends, and it cannot end meanwhile.
uint64_t currentCheckRun();
void storeWhileCheckRunGoesOn(uint64_t run, const std::function<void()>& store);

// 0 when at least one module passed; ENUM_FAIL when nothing was found or nothing
// passed; ARGUMENTBAD when memory ran out. A check still running on return (a module
// that stays silent) is left behind, neither joined nor detached; it goes on, and
// ends with the process. A check that takes `budgetMs` or more counts as timed out; the
// tests of what the checks report give a loaded machine more.
COSAPI_RET enumFPModule_multiThread(uint64_t budgetMs = kCheckBudgetMs);

// The check tool: the check, the time it took and the verdict, then the end of the process
// with the check's exit status. A check left behind is still inside the library: the
// process ends under it without tearing anything down, so that it touches nothing freed.
[[noreturn]] void runCheckTool();

}  // namespace trftools

#endif
