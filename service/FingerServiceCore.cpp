#include "service/FingerServiceCore.h"

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "service/FingerThread.h"
#include "service/TR_Util.h"

namespace {

// Every wake-up is announced; the bound only keeps a lost announcement from
// stranding a worker.
constexpr auto kLongestWait = std::chrono::seconds(1);

}  // namespace

FingerServiceCore::FingerServiceCore(DeviceLibrary& library)
    : m_library(library), m_monitor(m_sleeping, [this] { wakeWorker(); }) {
    CommUtil_Mutex_Init("tr560_op_mutex", &m_op_mutex);
    CommUtil_Mutex_Init("tr560_abort_mutex", &m_abort_mutex);
    CommUtil_Mutex_Init("tr560_getlist_mutex", &m_getlist_mutex);
}

FingerServiceCore::~FingerServiceCore() {
    finishWorker();
    for (void** handle : {&m_op_mutex, &m_abort_mutex, &m_getlist_mutex}) {
        if (*handle != nullptr) {
            CommUtil_Mutex_Destroy(*handle);
            *handle = nullptr;
        }
    }
}

const _tr_features& FingerServiceCore::selectedFeatures() const {
    return m_bioDevs.features[m_bioDevs.devIndex % kTrMaxDevices];
}

void FingerServiceCore::lockOperations() {
    CommUtil_Mutex_Lock(m_op_mutex);
    CommUtil_Mutex_Lock(m_abort_mutex);
    CommUtil_Mutex_Lock(m_getlist_mutex);
}

void FingerServiceCore::unlockOperations() {
    CommUtil_Mutex_Unlock(m_getlist_mutex);
    CommUtil_Mutex_Unlock(m_abort_mutex);
    CommUtil_Mutex_Unlock(m_op_mutex);
}

void FingerServiceCore::wakeWorker() {
    std::lock_guard<std::mutex> hold(m_wakeMutex);
    m_wake.notify_all();
}

void FingerServiceCore::endRequest(std::atomic<bool>& request) {
    request = false;
    wakeWorker();
}

void FingerServiceCore::waitUntil(const std::function<bool()>& done) {
    std::unique_lock<std::mutex> hold(m_wakeMutex);
    while (!done()) {
        m_wake.wait_for(hold, kLongestWait);
    }
}

unsigned FingerServiceCore::serveRequest(std::atomic<bool>& request, void* mutex,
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

unsigned FingerServiceCore::servePendingRequest(bool& goOn, bool& served) {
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

unsigned FingerServiceCore::serve_requests(bool& goOn, bool& served) {
    goOn = true;
    return servePendingRequest(goOn, served);
}

unsigned FingerServiceCore::loop_condition(bool& goOn) {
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

int FingerServiceCore::power_state_monitor() {
    return m_monitor.run();
}

void FingerServiceCore::stop_power_state_monitor() {
    m_monitor.stop();
}

void FingerServiceCore::waitForWorkerEnd() {
    // The worker holds the operation lock until it has reported and let go.
    CommUtil_Mutex_Lock(m_op_mutex);
    CommUtil_Mutex_Unlock(m_op_mutex);
}

void FingerServiceCore::stopWorker(bool sendAbort, const char* startText, const char* doneText) {
    m_abort_request = true;
    CommUtil_Mutex_Lock(m_abort_mutex);
    TR_LOG("%s", startText);
    ++m_stop_generation;
    if (sendAbort) {
        m_library.abortFP(m_context, nullptr);
    }
    TR_LOG("%s", doneText);
    endRequest(m_abort_request);
    CommUtil_Mutex_Unlock(m_abort_mutex);
    waitForWorkerEnd();
}

void FingerServiceCore::finishWorker() {
    if (m_finger_thread == nullptr) {
        return;
    }
    if (m_finger_thread->isRunning()) {
        stopWorker(false, "ending worker...", "ending worker over");
        m_finger_thread->wait();
    }
    delete m_finger_thread;
    m_finger_thread = nullptr;
}

void FingerServiceCore::Claim(const QString& id, bool claimed) {
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s, claimed = %d", id.toUtf8().constData(), claimed ? 1 : 0);
    m_claim_request = true;
    CommUtil_Mutex_Lock(m_op_mutex);
    ++m_stop_generation;
    TR_LOG("claiming, sleeping = %d ...", m_sleeping ? 1 : 0);
    COSAPI_RET status = cosret::OK;
    if (!m_sleeping) {
        if (claimed) {
            status = connect(false);
        } else {
            m_library.abortFP(m_context, nullptr);
        }
    }
    if (status == cosret::OK) {
        m_id = id;
        m_claimed = claimed;
        TR_LOG("claim over");
    }
    endRequest(m_claim_request);
    CommUtil_Mutex_Unlock(m_op_mutex);
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
}

COSAPI_RET FingerServiceCore::StopEnroll() {
    TR_LOG("enter function %s", __func__);
    ++m_stop_generation;
    COSAPI_RET status = cosret::OK;
    if (!m_bioDevs.connected) {
        TR_LOG("device not connected");
        status = cosret::CONNECT_FAIL;
    } else {
        stopWorker(true, "aborting enroll...", "abort enroll over");
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return status;
}

COSAPI_RET FingerServiceCore::StopVerify() {
    TR_LOG("enter function %s", __func__);
    ++m_stop_generation;
    if (!m_bioDevs.connected) {
        TR_LOG("device not connected");
        TR_LOG("leave function %s, return code 0x%x", __func__, cosret::CONNECT_FAIL);
        return cosret::CONNECT_FAIL;
    }
    // While the system sleeps the module gets no command, but the worker is still
    // ended: it waits between two polls and sends nothing either.
    const bool sleeping = m_sleeping;
    if (sleeping) {
        TR_LOG("system is sleeping, so we skip abort command");
    }
    m_abort_request = true;
    CommUtil_Mutex_Lock(m_abort_mutex);
    if (m_poa.m_poa_supported) {
        m_poa.set_res_valid_when_abort(
            static_cast<unsigned long>(selectedFeatures().fast_launch_poa_abort_time_gap));
    }
    TR_LOG("aborting verify...");
    ++m_stop_generation;
    if (!sleeping) {
        m_library.abortFP(m_context, nullptr);
    }
    TR_LOG("abort verify over");
    endRequest(m_abort_request);
    CommUtil_Mutex_Unlock(m_abort_mutex);
    waitForWorkerEnd();
    TR_LOG("leave function %s, return code 0x%x", __func__, cosret::OK);
    return cosret::OK;
}

void FingerServiceCore::startWorker(int mode, uint64_t ticket) {
    // The previous worker has let go of its locks; let its thread end before the
    // object goes.
    if (m_finger_thread != nullptr) {
        m_finger_thread->wait();
        delete m_finger_thread;
        m_finger_thread = nullptr;
    }
    m_finger_thread = new FingerThread(mode, this, ticket);
    connectWorker(m_finger_thread);
    m_finger_thread->start();
}

bool FingerServiceCore::prepareWorker(int mode, const QString* id, const QString& finger,
                                      uint64_t& ticket) {
    CommUtil_Mutex_Lock(m_op_mutex);
    if (!m_claimed) {
        CommUtil_Mutex_Unlock(m_op_mutex);
        return false;
    }
    if (id != nullptr) {
        m_id = *id;
    }
    m_mode = mode;
    m_finger = finger;
    m_abort_request = false;
    m_getlist_request = false;
    m_claim_request = false;
    ticket = stop_ticket();
    CommUtil_Mutex_Unlock(m_op_mutex);
    return true;
}

void FingerServiceCore::Enroll(const QString& id, const QString& finger) {
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s, finger = %s", id.toUtf8().constData(), finger.toUtf8().constData());
    StopEnroll();
    COSAPI_RET status = cosret::DEV_STATE_INVALID;
    uint64_t ticket = 0;
    if (prepareWorker(1, &id, finger, ticket)) {
        startWorker(1, ticket);
        status = cosret::OK;
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
}

void FingerServiceCore::Verify(const QString& finger) {
    TR_LOG("enter function %s", __func__);
    TR_LOG("finger = %s", finger.toUtf8().constData());
    // A running worker may wait for a touch without end; it is stopped rather than
    // waited for, so that the bus keeps being served.
    if (m_finger_thread != nullptr && m_finger_thread->isRunning()) {
        StopEnroll();
    }
    COSAPI_RET status = cosret::DEV_STATE_INVALID;
    uint64_t ticket = 0;
    if (prepareWorker(2, nullptr, finger, ticket)) {
        startWorker(2, ticket);
        status = cosret::OK;
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
}
