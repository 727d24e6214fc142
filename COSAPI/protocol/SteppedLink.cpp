/*
 * Keeps a link's replies matched to its commands by handing each event to one ReplyStep. The
 * public entry points take the reading lock themselves, while replyRead and replyMissed run with
 * it already held. The step is swapped at most once, for the device's, and the destructor then
 * gives that one back.
 */
#include "COSAPI/protocol/SteppedLink.h"

#include "COSAPI/protocol/DeviceSteps.h"

namespace protocol {

SteppedLink::~SteppedLink() {
    if (!m_devicePath.empty()) {
        leaveDeviceStep(m_devicePath, std::move(m_step));
    }
}

COSAPI_RET SteppedLink::catchUp(void* device, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = cosret::OK;
    underReadLock([&] { ret = catchUpHeld(device, ctx); });
    return ret;
}

void SteppedLink::readAwayLateReply(void* device) {
    underReadLock([&] {
        // Asked and acted on under one lock; catchUpHeld is used because catchUp would take the
        // lock again.
        if (!m_step->inStep()) {
            catchUpHeld(device, nullptr);
        }
    });
}

void SteppedLink::oweReply() {
    underReadLock([this] { m_step->owe(); });
}

void SteppedLink::doubtReply() {
    underReadLock([this] { m_step->doubt(); });
}

void SteppedLink::keepStepWithDevice(const char* path) {
    if (path == nullptr || *path == '\0') {
        return;
    }
    underReadLock([&] {
        // The first path wins: a later call, even with another path, changes nothing.
        if (m_devicePath.empty()) {
            m_step = deviceStep(path);
            m_devicePath = path;
        }
    });
}

COSAPI_RET SteppedLink::confirmReply(void* device, const _cosDeviceContext* ctx, bool* own) {
    COSAPI_RET ret = cosret::OK;
    underReadLock([&] { ret = m_step->confirm(*this, device, ctx, own); });
    return ret;
}

void SteppedLink::replyRead(ReplyFor role, COSAPI_RET fit) {
    if (role == ReplyFor::OwedExchange) {
        m_step->arrived();
    }
    if (misfit(fit)) {
        m_step->doubt();
    }
}

void SteppedLink::replyMissed(ReplyFor role, COSAPI_RET ret, bool partly) {
    if (partly) {
        m_step->doubt();
    } else if (ret == cosret::DEV_TIMEOUT && role == ReplyFor::Exchange) {
        m_step->owe();
    }
}

}  // namespace protocol
