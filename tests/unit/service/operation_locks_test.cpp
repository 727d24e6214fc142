// A stop that must end by a deadline against a worker that holds the operation locks: it
// takes the abort lock that the worker lends in time, and otherwise gives up by its deadline
// and leaves a stop that the worker ends by itself at its next step.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "COSAPI/COSAPI_Ret.h"
#include "service/FingerOperationLocks.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::hours;
using std::chrono::milliseconds;

// A worker on a thread of its own: it takes the locks, waits until `stepOver` is set (the
// step it is in), then serves the requests between its steps until one ends it.
class Worker {
  public:
    explicit Worker(FingerOperationLocks& locks) : m_locks(locks) {
        m_thread = std::thread([this] { run(); });
        m_holds.get_future().wait();
    }
    ~Worker() {
        endStep();
        if (m_thread.joinable()) {
            m_thread.join();
        }
    }
    void endStep() {
        if (!m_stepEnded) {
            m_stepEnded = true;
            m_stepOver.set_value();
        }
    }
    // What the request that ended it answered.
    unsigned ended() {
        endStep();
        if (m_thread.joinable()) {
            m_thread.join();
        }
        return m_status;
    }

  private:
    void run() {
        m_locks.lockAll();
        m_holds.set_value();
        m_stepOver.get_future().wait();
        bool goOn = true;
        while (goOn) {
            bool served = false;
            m_status = m_locks.serve_requests(goOn, served);
            std::this_thread::sleep_for(milliseconds(1));
        }
        m_locks.unlockAll();
    }

    FingerOperationLocks& m_locks;
    std::promise<void> m_holds;
    std::promise<void> m_stepOver;
    bool m_stepEnded = false;
    unsigned m_status = 0;
    std::thread m_thread;
};

TEST(OperationLocks, AStopTakesTheAbortLockThatTheWorkerLendsBeforeItsDeadline) {
    FingerOperationLocks locks;
    Worker worker(locks);
    const Clock::time_point due = Clock::now() + hours(1);
    locks.m_abort_request = true;
    worker.endStep();
    ASSERT_TRUE(locks.takeAbortLock(due));
    EXPECT_EQ(locks.workerDeadline().due(), due);
    locks.releaseAbortLock();
    EXPECT_TRUE(locks.waitForWorkerEnd(due));
    EXPECT_FALSE(locks.workerHolds());
    EXPECT_EQ(worker.ended(), cosret::DEV_OP_CANCEL);
    locks.clearRequests();
    EXPECT_FALSE(locks.workerDeadline().due());
}

TEST(OperationLocks, AStopWhoseDeadlineComesFirstLeavesAStopThatTheWorkerEndsByItself) {
    FingerOperationLocks locks;
    Worker worker(locks);
    locks.m_abort_request = true;
    const Clock::time_point due = Clock::now() + milliseconds(50);
    EXPECT_FALSE(locks.takeAbortLock(due));
    EXPECT_EQ(locks.workerDeadline().due(), due);
    // Nobody waits for the loan: the worker ends at its next step all the same.
    EXPECT_EQ(worker.ended(), cosret::DEV_OP_CANCEL);
    EXPECT_FALSE(locks.workerHolds());
    EXPECT_FALSE(locks.m_abort_request);
    // The next stop, without a worker, takes the lock at once.
    locks.m_abort_request = true;
    ASSERT_TRUE(locks.takeAbortLock(std::nullopt));
    locks.releaseAbortLock();
    EXPECT_TRUE(locks.waitForWorkerEnd(std::nullopt));
}

TEST(OperationLocks, AStopWhoseDeadlineComesWhileTheWorkerEndsGivesUpWaiting) {
    FingerOperationLocks locks;
    // A worker that holds the locks without serving a request: it never ends.
    std::promise<void> holds;
    std::promise<void> release;
    std::thread worker([&] {
        locks.lockAll();
        holds.set_value();
        release.get_future().wait();
        locks.unlockAll();
    });
    holds.get_future().wait();
    EXPECT_FALSE(locks.waitForWorkerEnd(Clock::now() + milliseconds(50)));
    release.set_value();
    worker.join();
    EXPECT_TRUE(locks.waitForWorkerEnd(Clock::now() + hours(1)));
}

}  // namespace
