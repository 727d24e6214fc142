#ifndef COSAPI_KEYS_SKFKEYWORKERS_H
#define COSAPI_KEYS_SKFKEYWORKERS_H

#include <atomic>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "COSAPI/devices/SKFKeyFPAPI.h"
#include "COSAPI/protocol/BaseAPIEx.h"

// The asynchronous form of a key connection: after the start command of an enrolment
// or a match a worker thread talks to the key, and the state calls read what it has
// published. Each wait of a worker on the key is bounded, and a worker that is told to
// stop ends after its current wait, so a silent key cannot hold up the object's end. The
// answer the key still owes it stays owed on the transport, which reads it away before
// the next command, of this connection or the next, and at the close.
template <class Base>
class SKFKeyWorkers : public Base {
  public:
    // One wait of a worker for the key; a silent key is asked again until the worker
    // is stopped, as the key may take as long as a finger takes.
    static constexpr uint64_t kWorkerWaitMs = 500;
    static constexpr uint64_t kStateWaitMs = 2000;
    static constexpr uint64_t kCancelWaitMs = 64;

    using Base::Base;
    ~SKFKeyWorkers() override { stopWorkers(); }

    COSAPI_RET enrollFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_EnrollFPMessage*) override;
    COSAPI_RET getEnrollFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam*, _COSAPI_FPRecord* out) override;
    COSAPI_RET verifyFP(void* device, const _cosDeviceContext* context,
                        const _COSAPI_VerifyFPMessage*) override {
        return startVerify(device, context, 0, false);
    }
    COSAPI_RET verifyFP(void* device, const _cosDeviceContext* context,
                        unsigned short slot) override {
        return startVerify(device, context, slot, true);
    }
    COSAPI_RET getVerifyFPState(void* device, const _cosDeviceContext* context,
                                const _COSAPI_GetFPStatusParam*, _COSAPI_VerifyFPResult* results,
                                unsigned long* count) override;
    COSAPI_RET abortFP(void* device, const _cosDeviceContext* context) override;
    void endWorkers() override { stopWorkers(); }

    void enroll_thread(void* device, _cosDeviceContext context);
    void verify_thread(void* device, _cosDeviceContext context);

  protected:
    // Ends both workers. The most derived class calls it first in its destructor, since
    // the workers call its operations.
    void stopWorkers() {
        stopWorker(m_verifyWorker, m_stopVerify, m_verifyCut);
        stopWorker(m_enrollWorker, m_stopEnroll, m_enrollCut);
    }
    // How a worker learns the key's state: the transport's result, the reply in `reply`.
    virtual COSAPI_RET nextState(void* device, const _cosDeviceContext* context,
                                 const std::atomic<bool>& stop, KeyReply* reply) {
        return askKey(stop, device, context, this->stateApdu(0), reply);
    }
    // Keys that send their states unasked, and are cancelled on a malformed one.
    virtual bool readsKeyMessages() const { return false; }
    // The worker's exchange, done again while the key stays silent.
    template <class Exchange>
    COSAPI_RET awaitKey(const std::atomic<bool>& stop, Exchange exchange) {
        COSAPI_RET ret = exchange();
        while (ret == cosret::DEV_TIMEOUT && !stop) {
            ret = exchange();
        }
        return ret;
    }

  private:
    // The worker's exchange of `apdu`, its answer read on while the key stays silent.
    COSAPI_RET askKey(const std::atomic<bool>& stop, void* device, const _cosDeviceContext* context,
                      const KeyApdu& apdu, KeyReply* reply) {
        COSAPI_RET ret = this->exchange(device, context, apdu, true, reply);
        while (ret == cosret::DEV_TIMEOUT && !stop) {
            ret = this->readOn(device, context, apdu, true, reply);
        }
        return ret;
    }
    // True when the worker was still following an operation of the key.
    static bool stopWorker(std::thread& worker, std::atomic<bool>& stop, std::atomic<bool>& cut) {
        stop = true;
        if (worker.joinable()) {
            worker.join();
        }
        stop = false;
        return cut.exchange(false);
    }
    // A worker told to stop while the key's operation runs publishes nothing (the key
    // sent nothing) and leaves the operation to the next start call.
    static bool stopped(COSAPI_RET ret, const std::atomic<bool>& stop, std::atomic<bool>& cut) {
        if (ret != cosret::DEV_TIMEOUT || !stop) {
            return false;
        }
        cut = true;
        return true;
    }
    // The state of the key's next message, or why there is none.
    COSAPI_RET readWorkerState(void* device, const _cosDeviceContext* context,
                               const std::atomic<bool>& stop, COSAPI_RET* state);
    COSAPI_RET startVerify(void* device, const _cosDeviceContext* context, unsigned short slot,
                           bool withSlot);
    // Follows again the key's operation that a refused start call took over.
    void resume(bool enrol, void* device, const _cosDeviceContext* context);
    template <class Worker>
    COSAPI_RET startWorker(std::thread& worker, Worker run, void* device,
                           const _cosDeviceContext* context);
    void publishEnroll(COSAPI_RET status, bool overwrite);
    void publishVerify(COSAPI_RET status, std::vector<unsigned short> slots);

    std::thread m_verifyWorker;
    std::vector<unsigned short> m_matchedSlots;
    COSAPI_RET m_verifyStatus = cosret::DEV_WAITING;
    std::thread m_enrollWorker;
    COSAPI_RET m_enrollStatus = cosret::DEV_WAITING;
    bool m_enrollStatusNew = false;
    std::mutex m_mutex;
    std::atomic<bool> m_stopEnroll{false};
    std::atomic<bool> m_stopVerify{false};
    std::atomic<bool> m_enrollCut{false};
    std::atomic<bool> m_verifyCut{false};
};

template <class Base>
void SKFKeyWorkers<Base>::publishEnroll(COSAPI_RET status, bool overwrite) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (overwrite || !m_enrollStatusNew) {
        m_enrollStatus = status;
        m_enrollStatusNew = true;
    }
}

template <class Base>
void SKFKeyWorkers<Base>::publishVerify(COSAPI_RET status, std::vector<unsigned short> slots) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_verifyStatus = status;
    m_matchedSlots = std::move(slots);
}

template <class Base>
template <class Worker>
COSAPI_RET SKFKeyWorkers<Base>::startWorker(std::thread& worker, Worker run, void* device,
                                            const _cosDeviceContext* context) {
    try {
        worker = std::thread(run, this, device, BaseAPIEx::timedContext(context, kWorkerWaitMs));
    } catch (const std::system_error&) {
        return cosret::HOST_MEMORY;
    }
    return cosret::OK;
}

template <class Base>
COSAPI_RET SKFKeyWorkers<Base>::enrollFP(void* device, const _cosDeviceContext* context,
                                         const _COSAPI_EnrollFPMessage*) {
    COSAPI_RET ret = this->memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // A new enrolment supersedes the one still followed; one the key refuses does not.
    const bool followed = stopWorker(m_enrollWorker, m_stopEnroll, m_enrollCut);
    ret = this->listInto(device, context, false);
    if (ret == cosret::OK) {
        ret = this->command(device, context, this->enrollApdu(), true, nullptr);
    }
    if (ret != cosret::OK) {
        if (followed) {
            resume(true, device, context);
        }
        return ret;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_enrollStatusNew = false;
        m_enrollStatus = cosret::DEV_WAITING;
    }
    ret = startWorker(m_enrollWorker, &SKFKeyWorkers::enroll_thread, device, context);
    if (ret != cosret::OK) {
        publishEnroll(ret, true);
    }
    return ret;
}

template <class Base>
void SKFKeyWorkers<Base>::resume(bool enrol, void* device, const _cosDeviceContext* context) {
    const COSAPI_RET ret =
        enrol ? startWorker(m_enrollWorker, &SKFKeyWorkers::enroll_thread, device, context)
              : startWorker(m_verifyWorker, &SKFKeyWorkers::verify_thread, device, context);
    if (ret != cosret::OK && enrol) {
        publishEnroll(ret, false);
    } else if (ret != cosret::OK) {
        publishVerify(ret, {});
    }
}

template <class Base>
COSAPI_RET SKFKeyWorkers<Base>::readWorkerState(void* device, const _cosDeviceContext* context,
                                                const std::atomic<bool>& stop, COSAPI_RET* state) {
    KeyReply reply;
    COSAPI_RET ret = nextState(device, context, stop, &reply);
    if (readsKeyMessages()) {
        std::printf("in command return 0x%x\n", ret);
        if (ret == cosret::RECEIVE_DATA_INVALID) {
            this->abortFP(device, context);
            this->abortFP(device, context);
            return cosret::DEV_OP_CANCEL;
        }
    }
    if (ret == cosret::OK) {
        ret = RecvParser_SKF::receiveData2COSRet(reply.sw);
    }
    return ret != cosret::OK ? ret : this->stateOf(reply, state);
}

template <class Base>
void SKFKeyWorkers<Base>::enroll_thread(void* device, _cosDeviceContext context) {
    for (;;) {
        COSAPI_RET state = cosret::OK;
        COSAPI_RET ret = readWorkerState(device, &context, m_stopEnroll, &state);
        if (stopped(ret, m_stopEnroll, m_enrollCut)) {
            return;
        }
        if (ret != cosret::OK) {
            publishEnroll(ret, false);
            return;
        }
        publishEnroll(state, true);
        if (!cosret::isInProgress(state)) {
            return;
        }
        if (m_stopEnroll) {
            m_enrollCut = true;
            return;
        }
    }
}

template <class Base>
COSAPI_RET SKFKeyWorkers<Base>::getEnrollFPState(void* device, const _cosDeviceContext* context,
                                                 const _COSAPI_GetFPStatusParam*,
                                                 _COSAPI_FPRecord* out) {
    COSAPI_RET ret = this->memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    COSAPI_RET status = cosret::DEV_WAITING;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_enrollStatusNew) {
            return cosret::DEV_WAITING;
        }
        status = m_enrollStatus;
        m_enrollStatusNew = false;
    }
    if (status != cosret::OK) {
        return status;
    }
    const _cosDeviceContext stateContext = BaseAPIEx::timedContext(context, kStateWaitMs);
    return this->handOutNewFinger(device, &stateContext, out);
}

template <class Base>
COSAPI_RET SKFKeyWorkers<Base>::startVerify(void* device, const _cosDeviceContext* context,
                                            unsigned short slot, bool withSlot) {
    COSAPI_RET ret = this->memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    const bool followed = stopWorker(m_verifyWorker, m_stopVerify, m_verifyCut);
    unsigned char data[2];
    ret = this->command(device, context, this->verifyApdu(slot, data, withSlot), true, nullptr);
    if (ret != cosret::OK) {
        if (followed) {
            resume(false, device, context);
        }
        return ret;
    }
    publishVerify(cosret::DEV_WAITING, {});
    ret = startWorker(m_verifyWorker, &SKFKeyWorkers::verify_thread, device, context);
    if (ret != cosret::OK) {
        publishVerify(ret, {});
    }
    return ret;
}

template <class Base>
void SKFKeyWorkers<Base>::verify_thread(void* device, _cosDeviceContext context) {
    COSAPI_RET state = cosret::OK;
    const COSAPI_RET read = readWorkerState(device, &context, m_stopVerify, &state);
    if (stopped(read, m_stopVerify, m_verifyCut)) {
        return;
    }
    if (read != cosret::OK) {
        publishVerify(cosret::UNKOWN, {});
        return;
    }
    if (state != cosret::OK && state != cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH) {
        publishVerify(state, {});
        return;
    }
    KeyReply reply;
    COSAPI_RET ret = askKey(m_stopVerify, device, &context, this->stateApdu(1), &reply);
    if (stopped(ret, m_stopVerify, m_verifyCut)) {
        return;
    }
    if (ret == cosret::OK) {
        ret = RecvParser_SKF::receiveData2COSRet(reply.sw);
    }
    // The match is only known to have succeeded with its fingers.
    if (ret != cosret::OK) {
        publishVerify(ret, {});
        return;
    }
    publishVerify(state, std::vector<unsigned short>(reply.data.begin(), reply.data.end()));
}

template <class Base>
COSAPI_RET SKFKeyWorkers<Base>::getVerifyFPState(void* device, const _cosDeviceContext* context,
                                                 const _COSAPI_GetFPStatusParam*,
                                                 _COSAPI_VerifyFPResult* results,
                                                 unsigned long* count) {
    COSAPI_RET ret = countCheck(this->memberCheck(), count);
    if (ret != cosret::OK) {
        return ret;
    }
    std::vector<unsigned short> slots;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_verifyStatus != cosret::OK) {
            return m_verifyStatus;
        }
        slots = m_matchedSlots;
    }
    const _cosDeviceContext stateContext = BaseAPIEx::timedContext(context, kStateWaitMs);
    return this->fillResults(device, &stateContext, slots, results, count);
}

template <class Base>
COSAPI_RET SKFKeyWorkers<Base>::abortFP(void* device, const _cosDeviceContext* context) {
    COSAPI_RET ret = this->memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    const _cosDeviceContext cancelContext = BaseAPIEx::timedContext(context, kCancelWaitMs);
    return this->output(device, &cancelContext, this->cancelApdu(), true);
}

#endif
