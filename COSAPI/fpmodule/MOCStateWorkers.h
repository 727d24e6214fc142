#ifndef COSAPI_FPMODULE_MOCSTATEWORKERS_H
#define COSAPI_FPMODULE_MOCSTATEWORKERS_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "COSAPI/DeviceIo/ExchangeDeadline.h"
#include "COSAPI/fpmodule/ModuleLink.h"
#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// The enrol and match workers of the modules that hold back their answer to the
// state request until they have news. A worker polls on its own copy of the
// caller's context; the caller only takes what the workers published.
class MOCStateWorkers {
  public:
    // Each read waits at most this long before the worker checks whether it
    // should stop, and then reads on; the module's answer is never given up.
    static constexpr uint64_t kReadSlice = 200;  // milliseconds

    // The write limit of an abort on most lines.
    static constexpr uint64_t kAbortTimeout = 32;  // milliseconds

    // The link must outlive the workers. `abortTimeout`: milliseconds an abort's write
    // may take.
    explicit MOCStateWorkers(ModuleLink& link, uint64_t abortTimeout = kAbortTimeout)
        : m_link(link), m_abortTimeout(abortTimeout) {}
    // Ends the match worker, then the enrol worker.
    ~MOCStateWorkers();
    MOCStateWorkers(const MOCStateWorkers&) = delete;
    MOCStateWorkers& operator=(const MOCStateWorkers&) = delete;

    // Ends the worker of an earlier start: a finished one is joined; one still waiting
    // for the module is stopped first: it has the module answer its state request
    // with an abort and reads that answer, which is not published, so the next
    // command reads its own reply. The caller's deadline, when one is in force, is handed
    // to the worker: none of its transfers waits past it.
    void endEnroll();
    void endVerify();
    // Both: a new start must not meet the other kind's answer either.
    void endWorkers();

    // Starts a worker after the module accepted the start command; HOST_MEMORY when
    // the system has no thread to give.
    COSAPI_RET startEnroll(void* dev, const _cosDeviceContext* ctx);
    COSAPI_RET startVerify(void* dev, const _cosDeviceContext* ctx);

    // The status the enrol worker published since the last call, once; DEV_WAITING
    // when none comes within `waitMs` (the caller waits on the worker, not on a clock).
    COSAPI_RET takeEnrollStatus(uint64_t waitMs);
    // The match outcome, kept until the next start, or DEV_WAITING when none comes
    // within `waitMs`; the slot and the second word come with an outcome of 0.
    COSAPI_RET verifyOutcome(uint16_t* slot, uint16_t* word, uint64_t waitMs);

    // Writes the abort request without reading a reply; the module answers the
    // waiting state request instead.
    COSAPI_RET abort(void* dev, const _cosDeviceContext* ctx);

  private:
    struct Poll {
        COSAPI_RET transport = cosret::OK;  // a failure of the exchange itself
        COSAPI_RET status = cosret::OK;     // the module's mapped status
        protocol::Bytes data;
    };

    // One state request, on a line put in step first, and its answer; an answer the worker
    // gives up on is owed, and one that cannot be the state request's is doubted
    // (ModuleLink::catchUp, oweReply, doubtReply).
    Poll poll(void* dev, const _cosDeviceContext& ctx, const std::atomic<bool>& stop);
    // Reads the answer to the state request written, slice by slice.
    COSAPI_RET awaitAnswer(void* dev, const _cosDeviceContext& ctx, const std::atomic<bool>& stop,
                           CmdSet_SModule& answer);
    void enrollWorker(void* dev, _cosDeviceContext ctx);
    void verifyWorker(void* dev, _cosDeviceContext ctx);
    struct Worker {
        std::thread thread;
        std::atomic<bool> stop{false};
        devio::HandedDeadline deadline;
    };
    static void stopAndJoin(Worker& worker);
    template <typename Body>
    static COSAPI_RET launch(Worker& worker, Body body);

    ModuleLink& m_link;
    const uint64_t m_abortTimeout;
    std::mutex m_mutex;                   // guards the published fields below
    std::condition_variable m_published;  // a worker published something
    uint16_t m_matchedSlot = 0;
    uint16_t m_secondWord = 0;
    COSAPI_RET m_verifyStatus = cosret::DEV_WAITING;
    COSAPI_RET m_enrollStatus = cosret::DEV_WAITING;
    bool m_enrollFresh = false;
    Worker m_verifyWorker;
    Worker m_enrollWorker;
};

#endif
