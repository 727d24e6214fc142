/*
 * Passes three mutexes between a worker thread and the threads that interrupt it. The worker takes
 * them in lockAll and calls loop_condition or serve_requests between its steps; a raised request
 * flag normally makes it unlock one mutex, sleep on m_wake until the flag falls, and lock that
 * mutex again before it returns. Sleepers test their conditions under m_wakeMutex.
 */
#include "service/FingerOperationLocks.h"

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "service/TR_Util.h"

namespace {

// Every wake-up is announced; the bound only keeps a lost announcement from
// stranding a worker.
constexpr auto kLongestWait = std::chrono::seconds(1);

}  // namespace

FingerOperationLocks::FingerOperationLocks() {
    CommUtil_Mutex_Init("tr560_op_mutex", &m_op_mutex);
    CommUtil_Mutex_Init("tr560_abort_mutex", &m_abort_mutex);
    CommUtil_Mutex_Init("tr560_getlist_mutex", &m_getlist_mutex);
}

FingerOperationLocks::~FingerOperationLocks() {
    for (void** handle : {&m_op_mutex, &m_abort_mutex, &m_getlist_mutex}) {
        if (*handle != nullptr) {
            CommUtil_Mutex_Destroy(*handle);
            *handle = nullptr;
        }
    }
}

void FingerOperationLocks::lockAll() {
    CommUtil_Mutex_Lock(m_op_mutex);
    CommUtil_Mutex_Lock(m_abort_mutex);
    CommUtil_Mutex_Lock(m_getlist_mutex);
    m_workerHolds = true;
}

void FingerOperationLocks::unlockAll() {
    // Cleared while the locks are still held, so a thread that gets one of them next already reads
    // false and does not take the module as lent.
    m_workerHolds = false;
    CommUtil_Mutex_Unlock(m_getlist_mutex);
    CommUtil_Mutex_Unlock(m_abort_mutex);
    CommUtil_Mutex_Unlock(m_op_mutex);
    // A stop may wait for the worker's end on a clock.
    wake();
}

void FingerOperationLocks::wake() {
    // A waiter holds this mutex from testing its condition until it sleeps, so a notice sent under
    // it cannot fall into that gap and be missed.
    std::lock_guard<std::mutex> hold(m_wakeMutex);
    m_wake.notify_all();
}

void FingerOperationLocks::endRequest(std::atomic<bool>& request) {
    request = false;
    wake();
}

void FingerOperationLocks::waitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(m_wakeMutex);
    // The condition runs with m_wakeMutex held, so it must not call wake() or endRequest(), which
    // lock it too.
    while (!done()) {
        m_wake.wait_for(hold, kLongestWait);
    }
}

bool FingerOperationLocks::waitUntil(const std::function<bool()>& done, Due due) {
    if (!due) {
        waitUntil(done);
        return true;
    }
    std::unique_lock<std::mutex> hold(m_wakeMutex);
    return m_wake.wait_until(hold, *due, done);
}

void FingerOperationLocks::clearRequests() {
    std::lock_guard<std::mutex> hold(m_wakeMutex);
    m_abort_request = false;
    m_getlist_request = false;
    m_claim_request = false;
    m_stopStands = false;
    m_workerDeadline.withdraw();
}

bool FingerOperationLocks::takeAbortLock(Due due) {
    if (due) {
        m_workerDeadline.hand(*due);
    }
    // Once lent, or with no worker holding the locks, the lock is free or soon let go.
    if (!waitUntil([this] { return m_abortLent || !m_workerHolds; }, due)) {
        std::lock_guard<std::mutex> hold(m_wakeMutex);
        // Tested again under the mutex that serveAbort holds while it lends: either a late lend is
        // seen here and the lock is taken after all, or the worker finds m_stopStands set.
        if (!m_abortLent && m_workerHolds) {
            TR_LOG("the worker did not stop in time, it ends at its next step");
            m_stopStands = true;
            m_wake.notify_all();
            return false;
        }
    }
    CommUtil_Mutex_Lock(m_abort_mutex);
    return true;
}

void FingerOperationLocks::releaseAbortLock() {
    {
        // The request falls while the abort lock is still held: the worker wakes, then blocks on
        // that lock until the unlock below.
        std::lock_guard<std::mutex> hold(m_wakeMutex);
        m_abort_request = false;
        m_stopStands = false;
        m_wake.notify_all();
    }
    CommUtil_Mutex_Unlock(m_abort_mutex);
}

bool FingerOperationLocks::waitForWorkerEnd(Due due) {
    if (!waitUntil([this] { return !m_workerHolds; }, due)) {
        TR_LOG("the worker did not end in time");
        return false;
    }
    // unlockAll clears m_workerHolds first and frees m_op_mutex last, so passing through this lock
    // waits out the rest of its unlocking.
    CommUtil_Mutex_Lock(m_op_mutex);
    CommUtil_Mutex_Unlock(m_op_mutex);
    return true;
}

unsigned FingerOperationLocks::serveAbort(bool& goOn) {
    goOn = false;
    std::unique_lock<std::mutex> hold(m_wakeMutex);
    if (!m_stopStands) {
        TR_LOG("start waiting abort...");
        CommUtil_Mutex_Unlock(m_abort_mutex);
        m_abortLent = true;
        m_wake.notify_all();
        while (m_abort_request && !m_stopStands) {
            m_wake.wait_for(hold, kLongestWait);
        }
        m_abortLent = false;
        // m_wakeMutex is let go before blocking: a stopper that holds the abort lock needs it in
        // releaseAbortLock before it unlocks, and the two would wait for each other.
        hold.unlock();
        CommUtil_Mutex_Lock(m_abort_mutex);
        hold.lock();
        TR_LOG("stop wait abort");
    }
    // No stopper ends a stop that stands: its worker does.
    if (m_stopStands) {
        m_stopStands = false;
        m_abort_request = false;
    }
    return cosret::DEV_OP_CANCEL;
}

unsigned FingerOperationLocks::serveRequest(std::atomic<bool>& request, void* mutex,
                                            const char* waitText, const char* doneText, bool goOn,
                                            bool& goOnOut) {
    TR_LOG("%s", waitText);
    CommUtil_Mutex_Unlock(mutex);
    waitUntil([&request] { return !request; });
    CommUtil_Mutex_Lock(mutex);
    TR_LOG("%s", doneText);
    goOnOut = goOn;
    return goOn ? cosret::UNKOWN : cosret::DEV_OP_CANCEL;
}

// Serves at most one request a call, abort first: with abort and list both raised, goOn turns
// false and the list flag is left alone. With none raised goOn keeps the caller's value.
unsigned FingerOperationLocks::servePendingRequest(bool& goOn, bool& served) {
    served = true;
    if (m_abort_request) {
        return serveAbort(goOn);
    }
    if (m_getlist_request) {
        return serveRequest(m_getlist_request, m_getlist_mutex, "start waiting get list...",
                            "stop wait get list", true, goOn);
    }
    if (m_claim_request) {
        return serveRequest(m_claim_request, m_op_mutex, "start waiting claim...",
                            "stop wait claim", false, goOn);
    }
    served = false;
    return cosret::OK;
}

unsigned FingerOperationLocks::serve_requests(bool& goOn, bool& served) {
    goOn = true;
    return servePendingRequest(goOn, served);
}

unsigned FingerOperationLocks::loop_condition(bool& goOn) {
    bool served = false;
    unsigned status = serve_requests(goOn, served);
    if (served || !m_sleeping) {
        return status;
    }
    TR_LOG("system is sleeping, waiting wakeup...");
    for (;;) {
        waitUntil([this] {
            return !m_sleeping || m_abort_request || m_getlist_request || m_claim_request;
        });
        status = servePendingRequest(goOn, served);
        // A request withdrawn between the wait and the serving leaves nothing served; the worker
        // then sleeps on unless the system has woken.
        if (served || !m_sleeping) {
            return status;
        }
    }
}
