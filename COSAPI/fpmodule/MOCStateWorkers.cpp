#include "COSAPI/fpmodule/MOCStateWorkers.h"

#include <chrono>
#include <optional>
#include <system_error>

#include "COSAPI/fpmodule/MOCCommandRules.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/RecvParser_SModule.h"

namespace {

constexpr long kPollWriteWait = 128;  // milliseconds after each state request
// Read slices a stopped worker waits for the answer its abort calls for.
constexpr unsigned kDrainSlices = 5;
// A module that holds its answer never says "waiting"; one that keeps saying it is
// given up after this many answers in a row.
constexpr unsigned kMaxWaitingAnswers = 128;

}  // namespace

MOCStateWorkers::~MOCStateWorkers() {
    endWorkers();
}

void MOCStateWorkers::stopAndJoin(Worker& worker) {
    if (worker.thread.joinable()) {
        const std::optional<devio::ExchangeDeadline::Clock::time_point> due =
            devio::ExchangeDeadline::current();
        if (due) {
            worker.deadline.hand(*due);
        }
        worker.stop = true;
        worker.thread.join();
    }
    worker.stop = false;
    worker.deadline.withdraw();
}

void MOCStateWorkers::endEnroll() {
    stopAndJoin(m_enrollWorker);
}

void MOCStateWorkers::endVerify() {
    stopAndJoin(m_verifyWorker);
}

void MOCStateWorkers::endWorkers() {
    endVerify();
    endEnroll();
}

template <typename Body>
COSAPI_RET MOCStateWorkers::launch(Worker& worker, Body body) {
    try {
        worker.thread = std::thread([&worker, body = std::move(body)] {
            const devio::ExchangeDeadline handed(worker.deadline);
            body();
        });
    } catch (const std::system_error&) {
        return cosret::HOST_MEMORY;
    }
    return cosret::OK;
}

COSAPI_RET MOCStateWorkers::startEnroll(void* dev, const _cosDeviceContext* ctx) {
    endEnroll();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enrollFresh = false;
        m_enrollStatus = cosret::DEV_WAITING;
    }
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kReadSlice);
    return launch(m_enrollWorker, [this, dev, copy] { enrollWorker(dev, copy); });
}

COSAPI_RET MOCStateWorkers::startVerify(void* dev, const _cosDeviceContext* ctx) {
    endVerify();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_verifyStatus = cosret::DEV_WAITING;
    }
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kReadSlice);
    return launch(m_verifyWorker, [this, dev, copy] { verifyWorker(dev, copy); });
}

MOCStateWorkers::Poll MOCStateWorkers::poll(void* dev, const _cosDeviceContext& ctx,
                                            const std::atomic<bool>& stop) {
    Poll result;
    CmdSet_SModule request;
    CmdSet_SModule answer;
    result.transport = request.compose(moc::kCmdState, nullptr, 0);
    if (result.transport == cosret::OK) {
        result.transport = m_link.catchUp(dev, &ctx);
    }
    if (result.transport == cosret::OK) {
        result.transport = m_link.sendOutput(dev, &ctx, &request, kPollWriteWait);
    }
    if (result.transport == cosret::OK) {
        result.transport = awaitAnswer(dev, ctx, stop, answer);
    }
    if (result.transport != cosret::OK) {
        return result;
    }
    result.status = RecvParser_SModule::receiveData2COSRet(answer.m_status);
    if (!moc::answerFits(moc::kCmdState, result.status, answer.m_inDataLen)) {
        m_link.doubtReply();
        result.transport = cosret::RECEIVE_DATA_INVALID;
        return result;
    }
    result.data.assign(answer.m_inData.get(), answer.m_inData.get() + answer.m_inDataLen);
    return result;
}

COSAPI_RET MOCStateWorkers::awaitAnswer(void* dev, const _cosDeviceContext& ctx,
                                        const std::atomic<bool>& stop, CmdSet_SModule& answer) {
    bool aborted = false;
    unsigned drained = 0;
    for (;;) {
        COSAPI_RET ret = answer.resetInData();
        if (ret == cosret::OK) {
            ret = m_link.sendInput(dev, &ctx, &answer);
        }
        if (ret == cosret::OK) {
            return ret;
        }
        if (ret != cosret::DEV_TIMEOUT) {
            // Whatever came, or what the failed read left of it, need not be this answer.
            m_link.doubtReply();
            return ret;
        }
        if (stop) {
            // The module still owes this request its answer, and replies carry no tag:
            // left unread, it would be taken for the reply to the next command. An
            // abort has the module answer now, and the answer is read here. A module
            // that stays silent is given up after a few slices, and the answer is owed.
            if (!aborted) {
                aborted = true;
                abort(dev, &ctx);
            } else if (++drained >= kDrainSlices) {
                m_link.oweReply();
                return ret;
            }
        }
        // The module holds its answer until it has news: read on.
    }
}

void MOCStateWorkers::enrollWorker(void* dev, _cosDeviceContext ctx) {
    unsigned waiting = 0;
    for (;;) {
        const Poll answer = poll(dev, ctx, m_enrollWorker.stop);
        if (m_enrollWorker.stop) {
            return;
        }
        COSAPI_RET status = answer.transport != cosret::OK ? answer.transport : answer.status;
        waiting = status == cosret::DEV_WAITING ? waiting + 1 : 0;
        if (waiting > kMaxWaitingAnswers) {
            status = cosret::DEV_TIMEOUT;
        }
        {
            // A failure replaces a status not yet taken, so the caller learns the
            // enrolment ended.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_enrollStatus = status;
            m_enrollFresh = true;
        }
        m_published.notify_all();
        if (answer.transport != cosret::OK || !cosret::isInProgress(status)) {
            return;
        }
    }
}

void MOCStateWorkers::verifyWorker(void* dev, _cosDeviceContext ctx) {
    const Poll answer = poll(dev, ctx, m_verifyWorker.stop);
    if (m_verifyWorker.stop) {
        return;
    }
    COSAPI_RET status = answer.transport != cosret::OK ? answer.transport : answer.status;
    if (status == cosret::OK && answer.data.size() < moc::kMatchResultSize) {
        m_link.doubtReply();
        status = cosret::RECEIVE_DATA_INVALID;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (status == cosret::OK) {
            m_matchedSlot = protocol::readBE16(answer.data.data());
            m_secondWord = protocol::readBE16(answer.data.data() + 2);
        }
        m_verifyStatus = status;
    }
    m_published.notify_all();
}

COSAPI_RET MOCStateWorkers::takeEnrollStatus(uint64_t waitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_published.wait_for(lock, std::chrono::milliseconds(waitMs),
                              [this] { return m_enrollFresh; })) {
        return cosret::DEV_WAITING;
    }
    m_enrollFresh = false;
    return m_enrollStatus;
}

COSAPI_RET MOCStateWorkers::verifyOutcome(uint16_t* slot, uint16_t* word, uint64_t waitMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_published.wait_for(lock, std::chrono::milliseconds(waitMs),
                         [this] { return m_verifyStatus != cosret::DEV_WAITING; });
    *slot = m_matchedSlot;
    *word = m_secondWord;
    return m_verifyStatus;
}

COSAPI_RET MOCStateWorkers::abort(void* dev, const _cosDeviceContext* ctx) {
    const _cosDeviceContext limited = BaseAPIEx::timedContext(ctx, m_abortTimeout);
    CmdSet_SModule request;
    COSAPI_RET ret = request.compose(moc::kCmdAbort, nullptr, 0);
    if (ret != cosret::OK) {
        return ret;
    }
    return m_link.sendOutput(dev, &limited, &request, 0);
}
