#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "tools/common/TestFPModule.h"

namespace trftools {

namespace {

constexpr uint32_t kStartPollMs = 10;

// Counts the runs that have ended; a check thread that outlives its run finds it changed.
std::mutex g_runMutex;
uint64_t g_EnumNonce = 0;

using Elements = std::unique_ptr<_COSAPI_ENUM_ELEMENT[]>;

// What one run found and how its checks ended.
struct CheckRun {
    uint64_t budgetMs = kCheckBudgetMs;
    Elements elements;
    unsigned long count = 0;
    std::unique_ptr<_check_param[]> records;
    std::vector<_COSAPI_ENUM_ELEMENT> passed;
    size_t failed = 0;
};

COSAPI_RET enumerate(CheckRun* run) {
    unsigned long count = 0;
    if (COSAPI_EnumDevice(nullptr, nullptr, &count) != cosret::OK || count == 0) {
        return cosret::ENUM_FAIL;
    }
    run->elements.reset(new (std::nothrow) _COSAPI_ENUM_ELEMENT[count]);
    if (!run->elements) {
        return cosret::ARGUMENTBAD;
    }
    run->passed.reserve(count);
    run->count = count;
    if (COSAPI_EnumDevice(nullptr, run->elements.get(), &run->count) != cosret::OK ||
        run->count == 0) {
        return cosret::ENUM_FAIL;
    }
    run->records = newCheckParams(run->count);
    return run->records ? cosret::OK : cosret::ARGUMENTBAD;
}

// Starts are staggered: each thread has taken its start time before the next begins.
// A thread that cannot be created is collected as a failure at once.
void startThread(_check_param* record) {
    if (pthread_create(&record->threadId, nullptr, check_thread_func, record) != 0) {
        record->startTime.store(CommUtil_GetTickCount());
        record->state.store(CHECK_DONE);
        return;
    }
    while (record->state.load() == CHECK_IDLE) {
        CommUtil_Sleep(kStartPollMs);
    }
}

// A module enumerates once per COS type, and a check thread that comes late can pass on it
// after another's disconnect: a module is listed once, however many of its checks pass.
void listPassed(CheckRun* run, const _COSAPI_ENUM_ELEMENT& element) {
    const auto sameModule = [&element](const _COSAPI_ENUM_ELEMENT& listed) {
        return std::strcmp(listed.szDevName, element.szDevName) == 0;
    };
    if (std::none_of(run->passed.begin(), run->passed.end(), sameModule)) {
        run->passed.push_back(element);
    }
}

// One look at a record; true when it has been counted.
bool collect(CheckRun* run, size_t index) {
    _check_param& record = run->records[index];
    uint32_t state = record.state.load();
    const uint64_t now = CommUtil_GetTickCount();
    const uint64_t startTime = record.startTime.load();
    if (state == CHECK_RUNNING && now - startTime >= run->budgetMs &&
        record.state.compare_exchange_strong(state, CHECK_COLLECTED)) {
        std::printf("device %zd timeout, stopTime=%ld, startTime=%ld\n", index,
                    static_cast<long>(now), static_cast<long>(startTime));
        ++run->failed;
        return true;
    }
    if (state != CHECK_DONE) {
        return false;
    }
    record.state.store(CHECK_COLLECTED);
    const COSAPI_RET result = record.result.load();
    std::printf("device %zd, time=%ld, ret=%d\n", index, static_cast<long>(now - startTime),
                static_cast<int>(result));
    if (result == cosret::OK) {
        listPassed(run, *record.element);
    } else {
        ++run->failed;
    }
    return true;
}

void collectAll(CheckRun* run) {
    size_t counted = 0;
    while (counted < run->count) {
        for (size_t i = 0; i < run->count; ++i) {
            if (collect(run, i)) {
                ++counted;
            }
        }
    }
}

// Ends the run when it goes out of scope, before its records are freed.
struct RunEnd {
    ~RunEnd() {
        std::lock_guard<std::mutex> lock(g_runMutex);
        ++g_EnumNonce;
    }
};

COSAPI_RET report(const CheckRun& run) {
    if (run.passed.empty()) {
        std::printf("No device\n");
        return cosret::ENUM_FAIL;
    }
    for (size_t i = 0; i < run.passed.size(); ++i) {
        std::printf("Device[%zd]: %s\n", i, run.passed[i].szDevName);
    }
    return cosret::OK;
}

}  // namespace

void initCheckParam(_check_param* record) {
    if (record == nullptr) {
        return;
    }
    record->state.store(CHECK_IDLE);
    record->element = nullptr;
    record->result.store(cosret::UNKOWN);
    record->startTime.store(0);
}

std::unique_ptr<_check_param[]> newCheckParams(size_t count) {
    std::unique_ptr<_check_param[]> records(new (std::nothrow) _check_param[count]);
    for (size_t i = 0; records && i < count; ++i) {
        initCheckParam(&records[i]);
    }
    return records;
}

uint64_t currentCheckRun() {
    std::lock_guard<std::mutex> lock(g_runMutex);
    return g_EnumNonce;
}

void storeWhileCheckRunGoesOn(uint64_t run, const std::function<void()>& store) {
    std::lock_guard<std::mutex> lock(g_runMutex);
    if (run == g_EnumNonce) {
        store();
    }
}

COSAPI_RET enumFPModule_multiThread(uint64_t budgetMs) {
    CheckRun run;
    run.budgetMs = budgetMs;
    const RunEnd end;
    const COSAPI_RET ret = enumerate(&run);
    if (ret != cosret::OK) {
        return ret;
    }
    for (size_t i = 0; i < run.count; ++i) {
        run.elements[i].szDevName[sizeof(run.elements[i].szDevName) - 1] = '\0';
        run.records[i].element = &run.elements[i];
        startThread(&run.records[i]);
    }
    collectAll(&run);
    return report(run);
}

void runCheckTool() {
    const uint64_t t0 = CommUtil_GetTickCount();
    const COSAPI_RET ret = enumFPModule_multiThread();
    std::printf("comsume time: %ld\n", static_cast<long>(CommUtil_GetTickCount() - t0));
    std::printf("%s\n", ret == cosret::OK ? "OK" : "FAIL");
    // The verdict must reach a pipe: nothing flushes after this.
    std::fflush(stdout);
    // A shell sees the low eight bits; a failure must never read as success there. No
    // destructor or exit handler runs: a late reply wakes no check into freed objects.
    std::_Exit(ret == cosret::OK ? 0 : ((ret & 0xFF) != 0 ? static_cast<int>(ret & 0xFF) : 1));
}

}  // namespace trftools
