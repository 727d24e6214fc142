#ifndef COSAPI_PROTOCOL_REPLYSTEP_H
#define COSAPI_PROTOCOL_REPLYSTEP_H

#include <chrono>
#include <cstdint>
#include <mutex>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/DeviceContext.h"

namespace protocol {

// A command of a family whose reply no other reply can be taken for: it answers something
// the host drew for this one exchange. A late or doubled reply comes before it on a link
// that answers in order, so everything read before the check's reply is stale.
class StepCheck {
  public:
    virtual ~StepCheck() = default;
    // Writes a check with a challenge of its own.
    virtual COSAPI_RET write(void* device, const _cosDeviceContext* ctx) = 0;
    // Reads one reply, waiting up to `waitMs`; `answered` tells whether it answers the
    // check last written. DEV_TIMEOUT when nothing came.
    virtual COSAPI_RET read(void* device, const _cosDeviceContext* ctx, uint64_t waitMs,
                            bool* answered) = 0;
};

// What a link offers to be put back in step: each transport implements it over its reads.
class ReplyLink {
  public:
    virtual ~ReplyLink() = default;
    // Reads one reply and drops it, waiting up to `waitMs`; DEV_TIMEOUT when nothing came.
    virtual COSAPI_RET dropReply(void* device, const _cosDeviceContext* ctx, uint64_t waitMs) = 0;
    // The family's check, or null when its replies cannot be told apart.
    virtual StepCheck* stepCheck() = 0;
};

// Whether a line's replies still answer its commands. Replies carry no tag of their
// command: a reply an exchange gave up on may come later, and a device may send one
// twice, so either would be read as the next command's. The line counts the replies it
// owes and notes a reply that did not fit its command; before the next command it reads
// them away, and sends nothing while one may still come. It belongs to the device, not to
// one connection: every connection to the device in the process shares it, and each of
// its operations takes its own lock.
class ReplyStep {
  public:
    // How long a drop of what already waits lingers per read, and how many it makes: a
    // device that sends without pause is left after that.
    static constexpr uint64_t kDrainWait = 1;  // milliseconds
    static constexpr unsigned kDrainReads = 8;
    // How long a line without a check waits for each reply it owes, per call.
    static constexpr uint64_t kOwedWait = 1000;  // milliseconds
    // A reply that has not come this long after its command gave up (or after a reply that
    // did not fit), the line quiet meanwhile, is lost: a wide margin over any device's
    // slowest answer.
    static constexpr uint64_t kOwedLostAfter = 5000;  // milliseconds
    // How long a check waits for each reply: a wide margin over a signature's time.
    static constexpr uint64_t kCheckWait = 2000;  // milliseconds
    // Stale replies a check reads past at most, beyond those owed.
    static constexpr unsigned kCheckStale = 8;

    // An exchange wrote its command and gave up waiting for its reply.
    void owe();
    // A reply owed came after all and was read by the exchange that gave up on it.
    void arrived();
    // A reply came that cannot be its command's: the line may be a reply ahead or behind.
    void doubt();
    bool inStep() const;
    unsigned owed() const;

    // Before a command whose reply will be read: drops what already waits, and counts the
    // replies owed, and a doubt, as lost once the line is quiet past kOwedLostAfter; then,
    // while a reply is owed or in doubt, runs the family's check, or without one waits for
    // each reply owed until it comes or is lost. OK when the command may go out; otherwise
    // the call fails with nothing sent, and the next one tries again.
    COSAPI_RET catchUp(ReplyLink& link, void* device, const _cosDeviceContext* ctx);
    // Right after a reply whose form another command's reply fits as well: runs the
    // family's check at once, nothing dropped first. `first` tells whether the check's
    // reply was the first to come, so that the reply before it was its command's own; when
    // not, the check has put the line back in step. Without a check nothing can be told:
    // OK and `first`. A check that fails leaves the line as catchUp leaves it.
    COSAPI_RET confirm(ReplyLink& link, void* device, const _cosDeviceContext* ctx, bool* first);

  private:
    using Clock = std::chrono::steady_clock;

    bool inStepHeld() const { return m_owed == 0 && !m_doubt; }
    // Whether the line was quiet at the end: not one that sends without pause, nor a read
    // that the caller's deadline cut short. A wait so cut proves nothing: what is owed stays
    // owed, and the check's own reply may still come.
    bool drain(ReplyLink& link, void* device, const _cosDeviceContext* ctx);
    // Runs the check; `stale` receives how many replies came before its own.
    COSAPI_RET check(StepCheck& check, void* device, const _cosDeviceContext* ctx, unsigned* stale);
    COSAPI_RET awaitOwed(ReplyLink& link, void* device, const _cosDeviceContext* ctx);
    // A check that `came` replies answered, none of them its own, before the line went
    // quiet: the device answers, but does not sign as the family does (a module in its
    // loader, or one not of the family). As on a link without a check, each reply counts
    // against what is owed, the check's own among it; what is still owed keeps the time
    // its command gave up, so that the calls go on once that is past the bound.
    void countReplies(unsigned came);
    // How long the replies owed may still come; zero once they count as lost.
    uint64_t owedLeft() const;

    mutable std::recursive_mutex m_mutex;
    unsigned m_owed = 0;
    bool m_doubt = false;
    // When the line last fell out of step: an exchange gave up on its reply, or a reply did
    // not fit its command.
    Clock::time_point m_outOfStep;
};

}  // namespace protocol

#endif
