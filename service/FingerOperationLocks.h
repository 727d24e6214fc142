#ifndef SERVICE_FINGEROPERATIONLOCKS_H
#define SERVICE_FINGEROPERATIONLOCKS_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"

// The service's three operation locks, the requests by which a method takes the
// module from a running worker (abort, claim) or borrows it (list), and the flag of
// a sleeping system. A worker holds all three locks and lends one out only while
// it serves a request between two module polls. Flags polled by another thread are
// atomic.
class FingerOperationLocks {
  public:
    FingerOperationLocks();
    ~FingerOperationLocks();
    FingerOperationLocks(const FingerOperationLocks&) = delete;
    FingerOperationLocks& operator=(const FingerOperationLocks&) = delete;

    // A worker's locks, in their order, and their release in the reverse one.
    void lockAll();
    void unlockAll();
    // Whether a worker holds the locks. A method that holds one of them sees a stable
    // answer: true means that the worker lent it the module between two of its steps.
    bool workerHolds() const { return m_workerHolds; }
    // Called by a worker before each module poll: 0 go on, UNKOWN go on after a
    // list request was served, DEV_OP_CANCEL (goOn false) stop.
    unsigned loop_condition(bool& goOn);
    // The same requests served once, without waiting while the system sleeps;
    // served tells whether one was pending.
    unsigned serve_requests(bool& goOn, bool& served);
    // Clears a request flag and wakes the worker that waits for it.
    void endRequest(std::atomic<bool>& request);
    // Wakes a worker that waits for a request to end or for the system to wake up.
    void wake();

    // A stop's side of the abort request, which it has raised. `due`, when given, bounds
    // each wait, and is handed to the worker's transfers (workerDeadline).
    using Due = std::optional<std::chrono::steady_clock::time_point>;
    // Takes the abort lock once the worker has lent it between two of its steps, or holds no
    // locks. False when `due` came first: the stop then stands, and the worker ends at its
    // next step without waiting for a stopper.
    bool takeAbortLock(Due due);
    // Gives the abort lock back once the abort request is served.
    void releaseAbortLock();
    // The worker holds the operation lock until it has reported and let go; false when `due`
    // came first.
    bool waitForWorkerEnd(Due due);
    // The deadline that a stop hands to the worker: none of its transfers waits past it. A
    // worker adopts it on its thread; a new one starts with none.
    const devio::HandedDeadline& workerDeadline() const { return m_workerDeadline; }

    // Raised by every stop and claim; a worker compares it with its ticket once it
    // holds its locks, so a stop that came before that still ends it.
    void countStop() { ++m_stop_generation; }
    uint64_t stop_ticket() const { return m_stop_generation; }
    bool stoppedSince(uint64_t ticket) const { return m_stop_generation != ticket; }

    void* m_op_mutex = nullptr;
    void* m_abort_mutex = nullptr;
    void* m_getlist_mutex = nullptr;
    std::atomic<bool> m_abort_request{false};
    std::atomic<bool> m_getlist_request{false};
    std::atomic<bool> m_claim_request{false};
    std::atomic<bool> m_sleeping{false};

    // Before a new worker starts: no request, no stop standing, no deadline.
    void clearRequests();

  private:
    // Waits until `done` holds; a worker waits here, not on a clock.
    void waitUntil(const std::function<bool()>& done);
    // Waits until `done` holds, or until `due` when given; whether it holds.
    bool waitUntil(const std::function<bool()>& done, Due due);
    unsigned serveRequest(std::atomic<bool>& request, void* mutex, const char* waitText,
                          const char* doneText, bool goOn, bool& goOnOut);
    // Lends the abort lock until the stop is done with it, unless the stop stands alone;
    // the worker then ends.
    unsigned serveAbort(bool& goOn);
    unsigned servePendingRequest(bool& goOn, bool& served);

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<uint64_t> m_stop_generation{0};
    std::atomic<bool> m_workerHolds{false};
    // Guarded by m_wakeMutex: the worker has lent the abort lock; a stop could not wait for
    // the worker any longer.
    bool m_abortLent = false;
    bool m_stopStands = false;
    devio::HandedDeadline m_workerDeadline;
};

#endif
