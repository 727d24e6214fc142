#ifndef COSAPI_FPMODULE_MOCASYNCOPERATIONS_H
#define COSAPI_FPMODULE_MOCASYNCOPERATIONS_H

#include "COSAPI/fpmodule/MOCStateWorkers.h"

// The operations of a match-on-chip family whose module holds back its state answer
// until it has news: enrolment and match each start a worker that waits for the
// module, and the state operations hand over what the worker published. `Base` is
// the polling family whose start commands, records and result forms it keeps.
template <class Base>
class MOCAsyncOperations : public Base {
  public:
    // `abortTimeout`: milliseconds the write of an abort may take.
    template <class Transport>
    explicit MOCAsyncOperations(Transport* transport,
                                uint64_t abortTimeout = MOCStateWorkers::kAbortTimeout)
        : Base(transport), m_workers(*this->m_link, abortTimeout) {}
    // The workers end (member destruction) before the base goes.
    ~MOCAsyncOperations() override = default;

    COSAPI_RET enrollFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_EnrollFPMessage* message) override {
        COSAPI_RET ret = this->guard();
        if (ret != cosret::OK) {
            return ret;
        }
        if (message == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        m_workers.endWorkers();
        ret = Base::enrollFP(dev, ctx, message);
        return ret != cosret::OK ? ret : m_workers.startEnroll(dev, ctx);
    }

    COSAPI_RET getEnrollFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam*,
                                _COSAPI_FPRecord* record) override {
        COSAPI_RET ret = this->guard();
        if (ret == cosret::OK) {
            ret = m_workers.takeEnrollStatus(stateWait(ctx));
        }
        return ret != cosret::OK ? ret : this->finishEnrollment(dev, ctx, record);
    }

    using Base::verifyFP;
    COSAPI_RET verifyFP(void* dev, const _cosDeviceContext* ctx,
                        const _COSAPI_VerifyFPMessage* message) override {
        COSAPI_RET ret = this->guard();
        if (ret != cosret::OK) {
            return ret;
        }
        if (message == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        m_workers.endWorkers();
        ret = this->startMatch(dev, ctx, message);
        return ret != cosret::OK ? ret : m_workers.startVerify(dev, ctx);
    }

    // The outcome stays until the next accepted match.
    COSAPI_RET getVerifyFPState(void* dev, const _cosDeviceContext* ctx,
                                const _COSAPI_GetFPStatusParam*, _COSAPI_VerifyFPResult* result,
                                unsigned long* count) override {
        COSAPI_RET ret = this->guard();
        if (ret != cosret::OK) {
            return ret;
        }
        if (count == nullptr) {
            return cosret::ARGUMENTBAD;
        }
        uint16_t slot = 0;
        uint16_t word = 0;
        ret = m_workers.verifyOutcome(&slot, &word, stateWait(ctx));
        if (ret == cosret::OK && result != nullptr) {
            ret = this->fillMatchResult(dev, ctx, slot, word, result);
        }
        if (ret == cosret::OK) {
            *count = 1;
        }
        return ret;
    }

    COSAPI_RET abortFP(void* dev, const _cosDeviceContext* ctx) override {
        COSAPI_RET ret = this->guard();
        return ret != cosret::OK ? ret : m_workers.abort(dev, ctx);
    }

    void endWorkers() override { m_workers.endWorkers(); }

  private:
    // A state call waits for the worker's news at most this long, so that a caller
    // polling in a loop sleeps between calls and still sees its own stop requests
    // soon; a shorter timeout of the caller's is honoured.
    static constexpr uint64_t kStateWait = 25;  // milliseconds

    static uint64_t stateWait(const _cosDeviceContext* ctx) {
        _cosDeviceContext options;
        BaseAPIEx::init_cosctx(ctx, &options);
        return options.timeoutEnabled != 0 && options.timeout < kStateWait ? options.timeout
                                                                           : kStateWait;
    }

    MOCStateWorkers m_workers;
};

#endif
