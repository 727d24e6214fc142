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
    m_workerHolds = false;
    CommUtil_Mutex_Unlock(m_getlist_mutex);
    CommUtil_Mutex_Unlock(m_abort_mutex);
    CommUtil_Mutex_Unlock(m_op_mutex);
}

void FingerOperationLocks::wake() {
    std::lock_guard<std::mutex> hold(m_wakeMutex);
    m_wake.notify_all();
}

void FingerOperationLocks::endRequest(std::atomic<bool>& request) {
    request = false;
    wake();
}

void FingerOperationLocks::waitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(m_wakeMutex);
    while (!done()) {
        m_wake.wait_for(hold, kLongestWait);
    }
}

void FingerOperationLocks::waitForWorkerEnd() {
    CommUtil_Mutex_Lock(m_op_mutex);
    CommUtil_Mutex_Unlock(m_op_mutex);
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

unsigned FingerOperationLocks::servePendingRequest(bool& goOn, bool& served) {
    served = true;
    if (m_abort_request) {
        return serveRequest(m_abort_request, m_abort_mutex, "start waiting abort...",
                            "stop wait abort", false, goOn);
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
        if (served || !m_sleeping) {
            return status;
        }
    }
}
