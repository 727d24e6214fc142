#include "COSAPI/protocol/ReplyStep.h"

namespace protocol {

COSAPI_RET ReplyStep::catchUp(ReplyLink& link, void* device, const _cosDeviceContext* ctx) {
    drain(link, device, ctx);
    if (inStep()) {
        return cosret::OK;
    }
    StepCheck* stepCheck = link.stepCheck();
    return stepCheck != nullptr ? check(*stepCheck, device, ctx) : awaitOwed(link, device, ctx);
}

void ReplyStep::drain(ReplyLink& link, void* device, const _cosDeviceContext* ctx) {
    for (unsigned reads = 0; reads < kDrainReads; ++reads) {
        if (link.dropReply(device, ctx, kDrainWait) != cosret::OK) {
            return;
        }
        arrived();
    }
}

COSAPI_RET ReplyStep::check(StepCheck& stepCheck, void* device, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = stepCheck.write(device, ctx);
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned reads = m_owed + kCheckStale;
    for (unsigned k = 0; k < reads; ++k) {
        bool answered = false;
        ret = stepCheck.read(device, ctx, kCheckWait, &answered);
        if (ret != cosret::OK) {
            break;
        }
        if (answered) {
            m_owed = 0;
            m_doubt = false;
            return cosret::OK;
        }
    }
    // The check's own reply may still come.
    owe();
    return ret != cosret::OK ? ret : cosret::RECEIVE_DATA_INVALID;
}

COSAPI_RET ReplyStep::awaitOwed(ReplyLink& link, void* device, const _cosDeviceContext* ctx) {
    while (m_owed != 0) {
        const COSAPI_RET ret = link.dropReply(device, ctx, kOwedWait);
        if (ret != cosret::OK) {
            return ret;
        }
        --m_owed;
    }
    m_doubt = false;
    return cosret::OK;
}

}  // namespace protocol
