#include "service/FingerServiceCore.h"

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceIo/CommUtility/CommMutex.h"
#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "service/TR_Util.h"

FingerServiceCore::FingerServiceCore(DeviceLibrary& library)
    : m_library(library), m_monitor(m_locks.m_sleeping, [this] { m_locks.wake(); }) {}

FingerServiceCore::~FingerServiceCore() {
    finishWorker();
}

const _tr_features& FingerServiceCore::selectedFeatures() const {
    const BioDevs& devs = m_serviceState.m_bioDevs;
    return devs.features[devs.devIndex % kTrMaxDevices];
}

int FingerServiceCore::power_state_monitor() {
    return m_monitor.run();
}

void FingerServiceCore::stop_power_state_monitor() {
    m_monitor.stop();
}

COSAPI_RET FingerServiceCore::stopWorker(const std::function<COSAPI_RET()>& abort) {
    const FingerOperationLocks::Due due = devio::ExchangeDeadline::current();
    // A worker that has not taken its locks yet finds the count changed.
    m_locks.countStop();
    m_locks.m_abort_request = true;
    if (!m_locks.takeAbortLock(due)) {
        return cosret::DEV_TIMEOUT;
    }
    const COSAPI_RET status = abort();
    m_locks.releaseAbortLock();
    return m_locks.waitForWorkerEnd(due) ? status : cosret::DEV_TIMEOUT;
}

bool FingerServiceCore::workerGoesOn() {
    bool goOn = true;
    bool served = false;
    m_locks.serve_requests(goOn, served);
    return goOn;
}

void FingerServiceCore::finishWorker() {
    if (m_finger_thread == nullptr) {
        return;
    }
    if (m_finger_thread->isRunning()) {
        stopWorker([] {
            TR_LOG("ending worker...");
            TR_LOG("ending worker over");
            return cosret::OK;
        });
        m_finger_thread->wait();
    }
    m_finger_thread.reset();
}

// A worker that lent the module for the claim keeps its open connection as it is: the
// module may still owe the library an answer, which a command of the claim's would take.
// The claim ends the worker.
COSAPI_RET FingerServiceCore::claimConnection() {
    if (m_locks.workerHolds() && m_serviceState.m_bioDevs.connected) {
        TR_LOG("the connection is in a worker's use, taken as it is");
        return cosret::OK;
    }
    return openConnection(false);
}

COSAPI_RET FingerServiceCore::Claim(const QString& id, bool claimed) {
    TR_LOG("enter function %s", __func__);
    TR_LOG("id = %s, claimed = %d", id.toUtf8().constData(), claimed ? 1 : 0);
    m_locks.m_claim_request = true;
    CommUtil_Mutex_Lock(m_locks.m_op_mutex);
    m_locks.countStop();
    TR_LOG("claiming, sleeping = %d ...", m_locks.m_sleeping ? 1 : 0);
    COSAPI_RET status = cosret::OK;
    if (!m_locks.m_sleeping) {
        if (claimed) {
            status = claimConnection();
        } else {
            m_library.abortFP(m_serviceState.m_context, moduleOptions());
        }
    }
    if (status == cosret::OK) {
        m_serviceState.m_id = id;
        m_serviceState.m_claimed = claimed;
        TR_LOG("claim over");
    }
    m_locks.endRequest(m_locks.m_claim_request);
    CommUtil_Mutex_Unlock(m_locks.m_op_mutex);
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return status;
}

// A stop ends the running worker whether or not the module is connected: a worker that
// reconnects runs with the connection closed. The connection only decides whether the
// abort goes out.
COSAPI_RET FingerServiceCore::StopEnroll() {
    TR_LOG("enter function %s", __func__);
    const COSAPI_RET status = stopWorker([this] {
        if (!m_serviceState.m_bioDevs.connected) {
            TR_LOG("device not connected");
            return cosret::CONNECT_FAIL;
        }
        TR_LOG("aborting enroll...");
        m_library.abortFP(m_serviceState.m_context, moduleOptions());
        TR_LOG("abort enroll over");
        return cosret::OK;
    });
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return status;
}

COSAPI_RET FingerServiceCore::abortVerification() {
    if (!m_serviceState.m_bioDevs.connected) {
        TR_LOG("device not connected");
        return cosret::CONNECT_FAIL;
    }
    // While the system sleeps the module gets no command, but the worker is still
    // ended: it waits between two polls and sends nothing either.
    const bool asleep = m_locks.m_sleeping;
    if (asleep) {
        TR_LOG("system is sleeping, so we skip abort command");
    }
    FingerPOA& poa = m_serviceState.m_poa;
    if (poa.m_poa_supported) {
        poa.set_res_valid_when_abort(
            static_cast<unsigned long>(selectedFeatures().fast_launch_poa_abort_time_gap));
    }
    TR_LOG("aborting verify...");
    if (!asleep) {
        m_library.abortFP(m_serviceState.m_context, moduleOptions());
    }
    TR_LOG("abort verify over");
    return cosret::OK;
}

COSAPI_RET FingerServiceCore::StopVerify() {
    TR_LOG("enter function %s", __func__);
    const COSAPI_RET status = stopWorker([this] { return abortVerification(); });
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
    return status;
}

void FingerServiceCore::startWorker(int mode, uint64_t ticket) {
    // The previous worker has let go of its locks; let its thread end before the
    // object goes.
    if (m_finger_thread != nullptr) {
        m_finger_thread->wait();
        m_finger_thread.reset();
    }
    m_finger_thread.reset(newWorker(mode, ticket));
    m_finger_thread->start();
}

void FingerServiceCore::resumeConnection() {
    if (m_serviceState.m_connectionAbandoned && !m_serviceState.m_bioDevs.connected) {
        TR_LOG("the connection that a stop abandoned is made again");
        openConnection(false);
    }
}

bool FingerServiceCore::prepareWorker(int mode, const QString* id, const QString& finger,
                                      uint64_t& ticket) {
    CommUtil_Mutex_Lock(m_locks.m_op_mutex);
    if (!m_serviceState.m_claimed) {
        CommUtil_Mutex_Unlock(m_locks.m_op_mutex);
        return false;
    }
    resumeConnection();
    if (id != nullptr) {
        m_serviceState.m_id = *id;
    }
    m_serviceState.m_mode = mode;
    m_serviceState.m_finger = finger;
    m_locks.clearRequests();
    ticket = m_locks.stop_ticket();
    CommUtil_Mutex_Unlock(m_locks.m_op_mutex);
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
    } else {
        reportUnclaimed(1, id);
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
    } else {
        reportUnclaimed(2, m_serviceState.m_id);
    }
    TR_LOG("leave function %s, return code 0x%x", __func__, status);
}
