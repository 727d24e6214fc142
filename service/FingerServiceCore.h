#ifndef SERVICE_FINGERSERVICECORE_H
#define SERVICE_FINGERSERVICECORE_H

#include <QString>
#include <QThread>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "COSAPI/COSAPI_Records.h"
#include "service/DeviceLibrary.h"
#include "service/FingerOperationLocks.h"
#include "service/FingerServiceState.h"
#include "service/FingerWorkerHost.h"
#include "service/PowerStateMonitor.h"

// Starts and stops the workers under the operation locks, and answers what a
// worker may ask. It owns the service's state, its locks and requests and the
// power-state monitor; the adaptor above supplies the connection, the record
// bookkeeping and the workers themselves.
class FingerServiceCore : public FingerWorkerHost {
  public:
    explicit FingerServiceCore(DeviceLibrary& library);
    ~FingerServiceCore() override;

    FingerServiceCore(const FingerServiceCore&) = delete;
    FingerServiceCore& operator=(const FingerServiceCore&) = delete;

    // The body of the power-state thread; see PowerStateMonitor::run.
    int power_state_monitor();
    void stop_power_state_monitor();

    // A claim whose connection fails stores nothing and answers why.
    COSAPI_RET Claim(const QString& id, bool claimed);
    void Enroll(const QString& id, const QString& finger);
    // A stop answers the abort's status, or DEV_TIMEOUT when a deadline in force came
    // before the worker's end (see stopWorker).
    COSAPI_RET StopEnroll();
    void Verify(const QString& finger);
    COSAPI_RET StopVerify();

    FingerServiceState& serviceState() { return m_serviceState; }
    const FingerServiceState& serviceState() const { return m_serviceState; }
    FingerOperationLocks& locks() { return m_locks; }
    // The worker of the last Enroll or Verify; null before the first.
    QThread* worker() const { return m_finger_thread.get(); }
    // The ticket of a worker asked for now.
    uint64_t stop_ticket() const { return m_locks.stop_ticket(); }

    // What a worker may ask of the service.
    DeviceLibrary& library() override { return m_library; }
    void* moduleHandle() override { return m_serviceState.m_context; }
    const _cosDeviceContext* moduleOptions() const override { return &m_serviceState.m_options; }
    _cosDeviceContext moduleOptions(ModuleExchange kind) const override {
        return m_serviceState.optionsFor(kind);
    }
    bool connected() const override { return m_serviceState.m_bioDevs.connected; }
    bool claimed() const override { return m_serviceState.m_claimed; }
    bool sleeping() const override { return m_locks.m_sleeping; }
    QString userId() const override { return m_serviceState.m_id; }
    const _tr_features& selectedFeatures() const override;
    FingerPOA& poa() override { return m_serviceState.m_poa; }
    void lockOperations() override { m_locks.lockAll(); }
    void unlockOperations() override { m_locks.unlockAll(); }
    unsigned loop_condition(bool& goOn) override { return m_locks.loop_condition(goOn); }
    unsigned serve_requests(bool& goOn, bool& served) override {
        return m_locks.serve_requests(goOn, served);
    }
    bool stoppedSince(uint64_t ticket) const override { return m_locks.stoppedSince(ticket); }
    const devio::HandedDeadline& stopDeadline() const override { return m_locks.workerDeadline(); }

  protected:
    // A new worker with its status signals routed, not started yet.
    virtual QThread* newWorker(int mode, uint64_t ticket) = 0;
    // A connection that a method makes on the bus thread; see FingerServiceDevice.
    virtual COSAPI_RET openConnection(bool force) = 0;
    // Sends the status of an operation of `mode` asked for while the device is not
    // claimed, for the user `id`; no worker runs for it.
    virtual void reportUnclaimed(int mode, const QString& id) = 0;
    // A stop that abandoned a connection left the module closed: the next call that
    // needs the module connects it again. Under the operation lock.
    void resumeConnection();
    // Ends a running worker and waits for it; for the adaptor's destructor.
    void finishWorker();
    // Asked by a worker's connection before each of its steps: requests are served as
    // between two polls; false when one of them ends the worker.
    bool workerGoesOn();

  private:
    // Raises the abort request, runs `abort` once the abort lock is held (a running
    // worker has lent it between two of its steps, so the connection stands still),
    // then waits for the worker's end. Under a deadline (devio::ExchangeDeadline) each wait
    // ends by it, and the worker's transfers are handed it: DEV_TIMEOUT when the worker did
    // not end in time, which it then does at its next step.
    COSAPI_RET stopWorker(const std::function<COSAPI_RET()>& abort);
    COSAPI_RET abortVerification();
    COSAPI_RET claimConnection();
    bool prepareWorker(int mode, const QString* id, const QString& finger, uint64_t& ticket);
    void startWorker(int mode, uint64_t ticket);

    DeviceLibrary& m_library;
    FingerServiceState m_serviceState;
    FingerOperationLocks m_locks;
    PowerStateMonitor m_monitor;
    std::unique_ptr<QThread> m_finger_thread;
};

#endif
