#include "COSAPI/protocol/SteppedLink.h"

namespace protocol {

COSAPI_RET SteppedLink::catchUp(void* device, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = cosret::OK;
    underReadLock([&] { ret = catchUpHeld(device, ctx); });
    return ret;
}

void SteppedLink::readAwayLateReply(void* device) {
    underReadLock([&] {
        if (!m_step.inStep()) {
            catchUpHeld(device, nullptr);
        }
    });
}

void SteppedLink::oweReply() {
    underReadLock([this] { m_step.owe(); });
}

void SteppedLink::doubtReply() {
    underReadLock([this] { m_step.doubt(); });
}

void SteppedLink::replyRead(ReplyFor role, COSAPI_RET fit) {
    if (role == ReplyFor::OwedExchange) {
        m_step.arrived();
    }
    if (misfit(fit)) {
        m_step.doubt();
    }
}

void SteppedLink::replyMissed(ReplyFor role, COSAPI_RET ret, bool partly) {
    if (partly) {
        m_step.doubt();
    } else if (ret == cosret::DEV_TIMEOUT && role == ReplyFor::Exchange) {
        m_step.owe();
    }
}

}  // namespace protocol
