#ifndef SERVICE_FINGEROPERATIONLOCKS_H
#define SERVICE_FINGEROPERATIONLOCKS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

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
    // The worker holds the operation lock until it has reported and let go.
    void waitForWorkerEnd();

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

  private:
    // Waits until `done` holds; a worker waits here, not on a clock.
    void waitUntil(const std::function<bool()>& done);
    unsigned serveRequest(std::atomic<bool>& request, void* mutex, const char* waitText,
                          const char* doneText, bool goOn, bool& goOnOut);
    unsigned servePendingRequest(bool& goOn, bool& served);

    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
    std::atomic<uint64_t> m_stop_generation{0};
    std::atomic<bool> m_workerHolds{false};
};

#endif
