#ifndef COSAPI_PROTOCOL_STEPPEDLINK_H
#define COSAPI_PROTOCOL_STEPPEDLINK_H

#include <functional>
#include <memory>
#include <string>

#include "COSAPI/protocol/BaseAPIEx.h"
#include "COSAPI/protocol/ReplyStep.h"

namespace protocol {

// Whether a reply that was read does not fit its command (its frame, check value or
// cipher is not the one its command calls for): the link may be out of step.
inline bool misfit(COSAPI_RET ret) {
    return ret == cosret::RECEIVE_DATA_INVALID || ret == cosret::DEV_CHECKDATA_FAIL ||
           ret == cosret::CRYPTO_FAIL;
}

// Whose reply a transport reads: the read half its caller runs on its own, which says
// nothing of the step; the reply to the command an exchange just wrote, which the
// exchange gives up on when it does not come; or a reply an exchange gave up on and now
// reads on for, which once read is owed no more.
enum class ReplyFor { Half, Exchange, OwedExchange };

// The base of every transport whose replies carry no tag of their command, whatever its
// line: it keeps the line's replies in step (ReplyStep), with the family's check once the
// family's core installs one. The transport notes how each read went (replyRead,
// replyMissed), catches up before each command it writes, reads one reply in its own way
// (dropReply) and names the lock its reads take (underReadLock), under which the step is
// kept. The step is the link's own until a connection names the device, then the
// device's (DeviceSteps). The families, and the close of a connection, reach the step
// through BaseAPIEx.
class SteppedLink : public BaseAPIEx, public ReplyLink {
  public:
    SteppedLink() = default;
    ~SteppedLink() override;
    SteppedLink(const SteppedLink&) = delete;
    SteppedLink& operator=(const SteppedLink&) = delete;

    StepCheck* stepCheck() override { return m_check.get(); }
    // Installed by the core of a family that has a command whose answer no other answer
    // can be taken for, before the first exchange; the transport owns it.
    void installStepCheck(std::unique_ptr<StepCheck> check) { m_check = std::move(check); }

    // Before a command whose reply will be read: see ReplyStep::catchUp.
    COSAPI_RET catchUp(void* device, const _cosDeviceContext* ctx);
    // The replies still owed are read away as the next command would.
    void readAwayLateReply(void* device) final;
    void oweReply() final;
    void doubtReply() final;
    void keepStepWithDevice(const char* path) final;
    COSAPI_RET confirmReply(void* device, const _cosDeviceContext* ctx, bool* own) final;

    // A reply was read whole; `fit` is what the framing made of it. Under the reading lock.
    void replyRead(ReplyFor role, COSAPI_RET fit);
    // A read brought no whole reply: `partly`, some of one came, and the rest of it may
    // come yet. Under the reading lock.
    void replyMissed(ReplyFor role, COSAPI_RET ret, bool partly);

  protected:
    // Runs `work` under the lock the transport's reads take; a transport whose callers
    // serialise its exchanges takes none.
    virtual void underReadLock(const std::function<void()>& work) { work(); }
    // catchUp for a caller that holds the reading lock.
    COSAPI_RET catchUpHeld(void* device, const _cosDeviceContext* ctx) {
        return m_step->catchUp(*this, device, ctx);
    }

  private:
    std::shared_ptr<ReplyStep> m_step = std::make_shared<ReplyStep>();
    // The device the step is kept with; empty while it is the link's own.
    std::string m_devicePath;
    std::unique_ptr<StepCheck> m_check;
};

}  // namespace protocol

#endif
