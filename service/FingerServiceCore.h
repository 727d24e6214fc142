#ifndef SERVICE_FINGERSERVICECORE_H
#define SERVICE_FINGERSERVICECORE_H

#include <QString>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "COSAPI/COSAPI_Records.h"
#include "service/DeviceLibrary.h"
#include "service/FingerServiceState.h"
#include "service/FingerStoreData.h"
#include "service/FingerWorkerHost.h"
#include "service/PowerStateMonitor.h"

// The service's operation locks, its requests to a running worker, the power-state
// flag and the methods that start and stop workers. The bus adaptor derives from
// it and supplies the connection, the record bookkeeping and the signal routing.
class FingerServiceCore : public FingerServiceState, public FingerWorkerHost {
  public:
    explicit FingerServiceCore(DeviceLibrary& library);
    ~FingerServiceCore() override;

    FingerServiceCore(const FingerServiceCore&) = delete;
    FingerServiceCore& operator=(const FingerServiceCore&) = delete;

    unsigned loop_condition(bool& goOn) override;
    unsigned serve_requests(bool& goOn, bool& served) override;
    // The body of the power-state thread; see PowerStateMonitor::run.
    int power_state_monitor();
    void stop_power_state_monitor();

    void Claim(const QString& id, bool claimed);
    void Enroll(const QString& id, const QString& finger);
    COSAPI_RET StopEnroll();
    void Verify(const QString& finger);
    COSAPI_RET StopVerify();

    // What a worker may ask of the service.
    DeviceLibrary& library() override { return m_library; }
    void* moduleHandle() override { return m_context; }
    bool connected() const override { return m_bioDevs.connected; }
    bool claimed() const override { return m_claimed; }
    bool sleeping() const override { return m_sleeping; }
    QString userId() const override { return m_id; }
    const _tr_features& selectedFeatures() const override;
    FingerPOA& poa() override { return m_poa; }
    void lockOperations() override;
    void unlockOperations() override;
    // The ticket of a worker asked for now.
    uint64_t stop_ticket() const { return m_stop_generation; }
    bool stoppedSince(uint64_t ticket) const override { return m_stop_generation != ticket; }

  protected:
    // Clears a request flag and wakes the worker that waits for it.
    void endRequest(std::atomic<bool>& request);
    // Routes a new worker's status signals; called before the worker starts.
    virtual void connectWorker(FingerThread* worker) = 0;
    // Ends a running worker and waits for it; for the adaptor's destructor.
    void finishWorker();

  private:
    // Wakes a worker that waits for a request to end or for the system to wake up.
    void wakeWorker();
    // Waits until `done` holds; a worker waits here, not on a clock.
    void waitUntil(const std::function<bool()>& done);
    unsigned serveRequest(std::atomic<bool>& request, void* mutex, const char* waitText,
                          const char* doneText, bool goOn, bool& goOnOut);
    unsigned servePendingRequest(bool& goOn, bool& served);
    void waitForWorkerEnd();
    void stopWorker(bool sendAbort, const char* startText, const char* doneText);
    bool prepareWorker(int mode, const QString* id, const QString& finger, uint64_t& ticket);
    void startWorker(int mode, uint64_t ticket);

    DeviceLibrary& m_library;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    PowerStateMonitor m_monitor;
    // Raised by every stop and claim; a worker compares it with its ticket once it
    // holds its locks, so a stop that came before that still ends it.
    std::atomic<uint64_t> m_stop_generation{0};
};

#endif
