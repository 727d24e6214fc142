#ifndef COSAPI_PROTOCOL_STEPPEDLINK_H
#define COSAPI_PROTOCOL_STEPPEDLINK_H

#include <memory>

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

// A transport's side of keeping its replies in step: the count and doubt of its
// exchanges, and the family's check once the family's core installs one. The transport
// reads one reply in its own way (dropReply) and guards the step with its reading lock.
class SteppedLink : public ReplyLink {
  public:
    StepCheck* stepCheck() override { return m_check.get(); }
    // Installed by the core of a family that has a command whose answer no other answer
    // can be taken for; the transport owns it.
    void installStepCheck(std::unique_ptr<StepCheck> check) { m_check = std::move(check); }

    // A reply was read whole; `fit` is what the framing made of it.
    void replyRead(ReplyFor role, COSAPI_RET fit) {
        if (role == ReplyFor::OwedExchange) {
            m_step.arrived();
        }
        if (misfit(fit)) {
            m_step.doubt();
        }
    }
    // A read brought no whole reply: `partly`, some of one came, and the rest of it may
    // come yet.
    void replyMissed(ReplyFor role, COSAPI_RET ret, bool partly) {
        if (partly) {
            m_step.doubt();
        } else if (ret == cosret::DEV_TIMEOUT && role == ReplyFor::Exchange) {
            m_step.owe();
        }
    }

  protected:
    // Before the device handle closes: the replies still owed are read away as the next
    // command would, so that the next user of the device does not take one for its own.
    void readAwayOwed(void* device) {
        if (!m_step.inStep()) {
            m_step.catchUp(*this, device, nullptr);
        }
    }

    ReplyStep m_step;

  private:
    std::unique_ptr<StepCheck> m_check;
};

}  // namespace protocol

#endif
