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
#include "service/PowerStateMonitor.h"

// The service's operation locks, its requests to a running worker, the power-state
// flag and the methods that start and stop workers. The bus adaptor derives from
// it and supplies the connection, the record bookkeeping and the signal routing.
class FingerServiceCore : public FingerServiceState {
  public:
    explicit FingerServiceCore(DeviceLibrary& library);
    virtual ~FingerServiceCore();

    FingerServiceCore(const FingerServiceCore&) = delete;
    FingerServiceCore& operator=(const FingerServiceCore&) = delete;

    // Called by a worker before each module poll: 0 go on, UNKOWN go on after a
    // list request was served, DEV_OP_CANCEL (goOn false) stop.
    unsigned loop_condition(bool& goOn);
    // The same requests served once, without waiting while the system sleeps;
    // served tells whether one was pending.
    unsigned serve_requests(bool& goOn, bool& served);
    // The body of the power-state thread; see PowerStateMonitor::run.
    int power_state_monitor();
    void stop_power_state_monitor();

    void Claim(const QString& id, bool claimed);
    void Enroll(const QString& id, const QString& finger);
    COSAPI_RET StopEnroll();
    void Verify(const QString& finger);
    COSAPI_RET StopVerify();

    DeviceLibrary& library() { return m_library; }
    const _tr_features& selectedFeatures() const;
    // The ticket of a worker asked for now.
    uint64_t stop_ticket() const { return m_stop_generation; }
    // A worker started with this ticket was stopped before it took its locks.
    bool stoppedSince(uint64_t ticket) const { return m_stop_generation != ticket; }

    // Connection and record bookkeeping of the adaptor.
    virtual COSAPI_RET connect(bool force) = 0;
    virtual uint64_t enrollTouchCount() const = 0;
    virtual COSAPI_RET getValidRecords(_COSAPI_FPRecord* records, size_t* count,
                                       const char* finger) = 0;
    virtual COSAPI_RET findFreeIndex(size_t start, const _COSAPI_FPRecord* records, size_t count,
                                     size_t* slot) = 0;
    virtual COSAPI_RET fpRecord2StoreData(const _COSAPI_FPRecord* record,
                                          _tr_store_data* store) = 0;
    virtual COSAPI_RET storeFinger(const QString& id, const _tr_store_data* store) = 0;
    virtual COSAPI_RET isFPRecordsIdentical(const _COSAPI_FPRecord* a,
                                            const _COSAPI_FPRecord* b) = 0;
    virtual void print_fp_list_ex(const _COSAPI_FPRecord* records, size_t count) = 0;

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
