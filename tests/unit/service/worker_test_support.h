/*
 * Lets tests run the real service core and its worker thread against a scripted module and a
 * scripted connection. A test queues statuses, starts an operation on TestService, and the
 * worker's polls take these statuses one by one; the signals it emits are recorded and compared as
 * Signal values. The test and the worker run on different threads, so ScriptedModule and
 * TestService each guard their logs and queues with a mutex of their own. The free functions bound
 * each wait, so that a hang becomes a failed check.
 */
#ifndef TESTS_UNIT_SERVICE_WORKER_TEST_SUPPORT_H
#define TESTS_UNIT_SERVICE_WORKER_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "service/FingerServiceCore.h"
#include "service/FingerThread.h"
#include "tests/unit/service/FakeDeviceLibrary.h"

namespace workertest {

// Waits that only guard against a hang; no test measures time with them.
constexpr auto kHangGuard = std::chrono::seconds(10);

// A fingerprint module driven by a script: each state poll takes the next scripted
// status, and an empty script means the module still waits for a finger.
class ScriptedModule : public svctest::FakeDeviceLibrary {
  public:
    // On entry *count is the room in records, on return the number written: with slots {1, 2, 3}
    // and room for 2, the first two are written and *count stays 2. An entry of listResults is
    // returned instead, with records and *count untouched.
    COSAPI_RET getFPList(void*, const _cosDeviceContext* ctx, _COSAPI_FPRecord* records,
                         unsigned long* count) override {
        checkLimit("list", ctx);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_commands.push_back("list");
        if (!listResults.empty()) {
            const COSAPI_RET failed = listResults.front();
            listResults.pop_front();
            return failed;
        }
        unsigned long n = 0;
        for (uint64_t slot : m_slots) {
            if (n == *count) {
                break;
            }
            COSAPI_InitFPRecord_Index(&records[n++], slot);
        }
        *count = n;
        return cosret::OK;
    }
    COSAPI_RET enrollFP(void*, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override {
        checkLimit("enroll", ctx);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_commands.push_back("enroll");
        // The slot and count are kept for the later state polls and for the test; without a
        // message the earlier values stay.
        if (message != nullptr) {
            m_enrolledSlot = message->target.index;
            m_touchCount = message->count;
        }
        return cosret::OK;
    }
    // A success of the script fills the enrolment's slot; a stray one, an answer that is
    // not the enrolment's, reads the same and leaves the slots as they are.
    COSAPI_RET getEnrollFPState(void*, const _cosDeviceContext* ctx,
                                _COSAPI_FPRecord* out) override {
        checkLimit("enroll-state", ctx);
        bool stray = false;
        {
            // The lock must end with this block: next() takes the same mutex, which is not
            // recursive.
            std::lock_guard<std::mutex> hold(m_mutex);
            stray = m_straySuccesses > 0;
            m_straySuccesses -= stray ? 1 : 0;
        }
        // A stray success leaves the script alone, so the enrolment's own statuses still follow in
        // full.
        const COSAPI_RET status = stray ? cosret::OK : next("enroll-state", m_enrollScript);
        std::lock_guard<std::mutex> hold(m_mutex);
        if (stray) {
            // next() logs the polls it answers; a stray one bypasses it and has to be logged here.
            m_commands.push_back("enroll-state");
        } else if (status == cosret::OK &&
                   std::find(m_slots.begin(), m_slots.end(), m_enrolledSlot) == m_slots.end()) {
            // Reached only when the slot is not listed yet, so enrolling into a used slot adds no
            // duplicate.
            m_slots.push_back(m_enrolledSlot);
        }
        if (status == cosret::OK && out != nullptr) {
            COSAPI_InitFPRecord_Index(out, m_enrolledSlot);
        }
        return status;
    }
    COSAPI_RET verifyFP(void*, const _cosDeviceContext* ctx,
                        const _COSAPI_VerifyFPMessage*) override {
        checkLimit("verify", ctx);
        std::lock_guard<std::mutex> hold(m_mutex);
        m_commands.push_back("verify");
        return m_verifyStart;
    }
    COSAPI_RET getVerifyFPState(void*, const _cosDeviceContext* ctx,
                                _COSAPI_VerifyFPResult* results, unsigned long* count) override {
        checkLimit("verify-state", ctx);
        const COSAPI_RET status = next("verify-state", m_verifyScript);
        if (status == cosret::OK) {
            // Read without the lock. While a worker polls, a test must set m_matchedSlot before
            // verifyTouches() queues the OK; taking that OK under the mutex then makes the new
            // value visible here.
            COSAPI_InitFPRecord_Index(&results[0].record, m_matchedSlot);
            *count = 1;
        }
        return status;
    }
    COSAPI_RET abortFP(void*, const _cosDeviceContext* ctx) override {
        checkLimit("abort", ctx);
        std::lock_guard<std::mutex> hold(m_mutex);
        // Only logged: statuses still in the scripts survive an abort and go to the next
        // operation's polls.
        m_commands.push_back("abort");
        return cosret::OK;
    }
    COSAPI_RET deleteFP(void*, const _cosDeviceContext* ctx, const _COSAPI_FPRecord*,
                        unsigned long) override {
        checkLimit("delete", ctx);
        std::lock_guard<std::mutex> hold(m_mutex);
        // Only logged as well; m_slots keeps its records, so a later list still shows them.
        m_commands.push_back("delete");
        return cosret::OK;
    }

    void enrollTouches(std::initializer_list<COSAPI_RET> statuses) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_enrollScript.insert(m_enrollScript.end(), statuses);
    }
    void verifyTouches(std::initializer_list<COSAPI_RET> statuses) {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Appends behind statuses not yet polled, and may be called while the worker is polling.
        m_verifyScript.insert(m_verifyScript.end(), statuses);
    }
    std::vector<std::string> commands() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_commands;
    }
    // A mark of the test's own among the commands, to order them by.
    void mark(const std::string& mark) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_commands.push_back(mark);
    }
    size_t count(const std::string& command) {
        // commands() locks and returns a copy, so the counting needs no lock and must not be
        // called with the mutex held.
        const auto all = commands();
        return static_cast<size_t>(std::count(all.begin(), all.end(), command));
    }

    std::vector<uint64_t> m_slots;  // records the module holds
    uint64_t m_matchedSlot = 0;     // the record a match reports
    COSAPI_RET m_verifyStart = cosret::OK;
    uint64_t m_enrolledSlot = 0;
    uint64_t m_touchCount = 0;
    unsigned m_straySuccesses = 0;  // enrolment polls that read a stray success first

  private:
    // Takes one status per poll. With {DEV_WAITING, OK} the first poll waits, the second succeeds,
    // and later ones wait again. The name is logged before the script is looked at, so waiting
    // polls count too and a test can tell that the worker has begun to poll.
    COSAPI_RET next(const char* name, std::deque<COSAPI_RET>& script) {
        std::unique_lock<std::mutex> hold(m_mutex);
        m_commands.push_back(name);
        if (script.empty()) {
            // A module poll takes a while; so does this one, briefly.
            hold.unlock();
            // Slept without the lock, so that the test can queue touches or read the log
            // meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return cosret::DEV_WAITING;
        }
        const COSAPI_RET status = script.front();
        script.pop_front();
        return status;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_commands;
    std::deque<COSAPI_RET> m_enrollScript;
    std::deque<COSAPI_RET> m_verifyScript;
};

struct Signal {
    std::string kind;  // "enroll" or "verify"
    int code;
    std::string message;
    // The message counts too: verify(2) does not equal verify(2, subcode(1)).
    bool operator==(const Signal& other) const {
        return kind == other.kind && code == other.code && message == other.message;
    }
};

// GoogleTest finds this by its name and argument type and uses it to show signals in failed
// comparisons.
inline void PrintTo(const Signal& s, std::ostream* os) {
    *os << s.kind << "(" << s.code << ", \"" << s.message << "\")";
}

// The service with its connection and record bookkeeping played by the test.
class TestService : public FingerServiceCore {
  public:
    // Starts out connected and claimed by "alice" with one device, so a test can begin an
    // operation at once and changes only what its case needs.
    explicit TestService(ScriptedModule& module) : FingerServiceCore(module) {
        FingerServiceState& state = serviceState();
        state.m_bioDevs.connected = true;
        state.m_options.timeoutEnabled = 1;
        state.m_options.timeout = 300;
        state.m_bioDevs.devCount = 1;
        state.m_claimed = true;
        state.m_id = "alice";
        _tr_features& f = state.m_bioDevs.features[0];
        f.support_fp_list = 1;
        f.start_enroll_id = 0;
        f.max_total_record_count = 10;
    }
    // The worker calls the overrides and records into the members of this class, so it has to be
    // finished before they are destroyed.
    ~TestService() override { finishWorker(); }

    // The worker's connection: it closes the module, then asks between its attempts
    // whether to go on, and keeps attempting while `m_attemptsGoOn` holds.
    COSAPI_RET connect(bool force) override {
        // Noted before the loop, so a test can see that a reconnect is under way while it still
        // lasts.
        noteConnect(force);
        serviceState().m_bioDevs.connected = false;
        do {
            // Asked at least once, even when m_attemptsGoOn is false. Giving up here takes nothing
            // from m_connectScript and leaves the connection marked as closed.
            if (!workerGoesOn()) {
                serviceState().m_connectionAbandoned = true;
                return cosret::DEV_OP_CANCEL;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (m_attemptsGoOn);
        return scripted();
    }
    // Has neither the loop nor the question whether to go on: it answers at once with the next
    // scripted result.
    COSAPI_RET openConnection(bool force) override {
        noteConnect(force);
        return scripted();
    }
    uint64_t enrollTouchCount() const override { return m_touches; }
    // Lists m_userSlots, not the module's m_slots, so a test can let a match report a slot that is
    // not the user's. The incoming *count is not read: records must have room for every entry.
    COSAPI_RET getValidRecords(_COSAPI_FPRecord* records, size_t* count, const char*) override {
        size_t n = 0;
        for (uint64_t slot : m_userSlots) {
            COSAPI_InitFPRecord_Index(&records[n++], slot);
        }
        *count = n;
        return cosret::OK;
    }
    COSAPI_RET findFreeSlot(size_t start, const _COSAPI_FPRecord* records, size_t count,
                            size_t* slot) override {
        std::set<uint64_t> used;
        for (size_t i = 0; i < count; ++i) {
            used.insert(records[i].index);
        }
        *slot = start;
        // Takes the lowest unused slot from start upwards: with start 0 and slots 0, 1 and 3 in
        // use, the result is 2. No upper limit is applied.
        while (used.count(*slot) != 0) {
            ++*slot;
        }
        return cosret::OK;
    }
    COSAPI_RET fpRecord2StoreData(const _COSAPI_FPRecord* record, _tr_store_data* store) override {
        store->record_type = static_cast<uint8_t>(record->type);
        return cosret::OK;
    }
    COSAPI_RET storeFinger(const QString& id, const _tr_store_data*) override {
        std::lock_guard<std::mutex> hold(m_mutex);
        // Noted even when m_storeStatus is a failure, so m_stored lists attempts rather than
        // successes.
        m_stored.push_back(id.toStdString());
        return m_storeStatus;
    }
    COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a, const _COSAPI_FPRecord* b) override {
        return a->type == b->type && a->index == b->index ? cosret::OK : cosret::UNKOWN;
    }
    void print_fp_list_ex(const _COSAPI_FPRecord*, size_t) override {}

    std::vector<Signal> reports() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_signals;
    }
    void clearReports() {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_signals.clear();
    }
    std::vector<bool> connects() {
        std::lock_guard<std::mutex> hold(m_mutex);
        return m_connects;
    }
    // Waits until the worker object has finished its thread.
    bool workerEnded() { return worker() == nullptr || worker()->wait(10000); }
    // For a worker that the test made itself, whose signals would otherwise not be recorded.
    void attach(FingerThread* worker) { connectWorker(worker); }

    uint64_t m_touches = 5;
    std::vector<uint64_t> m_userSlots;
    // Used up first, one entry per attempt; after that each attempt gets m_connectAlways.
    std::deque<COSAPI_RET> m_connectScript;
    COSAPI_RET m_connectAlways = cosret::OK;
    // Atomic because the test clears it while the worker reads it in connect().
    std::atomic<bool> m_attemptsGoOn{false};
    COSAPI_RET m_storeStatus = cosret::OK;
    std::vector<std::string> m_stored;

  protected:
    QThread* newWorker(int mode, uint64_t ticket) override {
        auto* worker = new FingerThread(mode, this, ticket);
        // Connected before the caller gets the worker and can start it, so no signal is missed.
        connectWorker(worker);
        return worker;
    }
    void reportUnclaimed(int mode, const QString& id) override {
        // This thread object is never started: it only serves to emit, and the direct connections
        // record what it emits during the call.
        FingerThread reporter(mode, this);
        connectWorker(&reporter);
        reporter.report_unclaimed(id);
    }

  private:
    void noteConnect(bool force) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_connects.push_back(force);
    }
    COSAPI_RET scripted() {
        std::lock_guard<std::mutex> hold(m_mutex);
        COSAPI_RET status = cosret::OK;
        if (!m_connectScript.empty()) {
            status = m_connectScript.front();
            m_connectScript.pop_front();
        } else if (m_connectAlways != cosret::OK) {
            status = m_connectAlways;
        }
        // The flag follows the scripted result, so a failed attempt also marks an open connection
        // as closed.
        serviceState().m_bioDevs.connected = status == cosret::OK;
        return status;
    }

    // Direct connections run the lambdas on the emitting thread. A queued signal would need an
    // event loop, which these tests do not run. As the lambdas may thus run on the worker,
    // record() locks.
    void connectWorker(FingerThread* worker) {
        QObject::connect(
            worker, &FingerThread::EnrollStatus, worker,
            [this](const QString&, int code, const QString& msg) {
                record({"enroll", code, msg.toStdString()});
            },
            Qt::DirectConnection);
        QObject::connect(
            worker, &FingerThread::VerifyStatus, worker,
            [this](const QString&, int code, const QString& msg) {
                record({"verify", code, msg.toStdString()});
            },
            Qt::DirectConnection);
    }

    void record(const Signal& signal) {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_signals.push_back(signal);
    }

    // Guards m_signals, m_connects, m_stored and m_connectScript. It is not recursive, so
    // noteConnect() and scripted() each lock for themselves, one after the other.
    std::mutex m_mutex;
    std::vector<Signal> m_signals;
    std::vector<bool> m_connects;
};

// Polls a condition until it holds or the hang guard runs out.
inline bool eventually(const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + kHangGuard;
    // The condition runs without a lock, so it should read shared data through locking calls such
    // as count() or connects().
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Runs a call on another thread and tells whether it came back.
inline bool returns(std::function<void()> call) {
    // Shared with the thread, which can outlive this function when the call hangs; a promise on
    // the stack would be gone by then.
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    std::thread([call, done] {
        call();
        done->set_value();
    }).detach();
    // On false the detached thread is still inside the call, along with whatever the call refers
    // to.
    return future.wait_for(kHangGuard) == std::future_status::ready;
}

// True when another thread can take and release all three operation locks.
inline bool locksFree(FingerServiceCore& service) {
    // Run on another thread so that a lock still held by the caller is noticed too. The locks are
    // taken one at a time; a held one blocks the thread, and the result is false after the hang
    // guard.
    return returns([&service] {
        FingerOperationLocks& locks = service.locks();
        for (void* mutex : {locks.m_op_mutex, locks.m_abort_mutex, locks.m_getlist_mutex}) {
            CommUtil_Mutex_Lock(mutex);
            CommUtil_Mutex_Unlock(mutex);
        }
    });
}

inline Signal enroll(int code, const std::string& message = "") {
    return {"enroll", code, message};
}
inline Signal verify(int code, const std::string& message = "") {
    return {"verify", code, message};
}
// Compared character by character with the service's message, the space after the colon included:
// progress(20) gives {"progress": 20}.
inline std::string progress(int value) {
    return "{\"progress\": " + std::to_string(value) + "}";
}
inline std::string subcode(int value) {
    return "{\"subcode\": " + std::to_string(value) + "}";
}

}  // namespace workertest

#endif
