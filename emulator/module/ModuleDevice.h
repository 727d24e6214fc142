#ifndef EMULATOR_MODULE_MODULEDEVICE_H
#define EMULATOR_MODULE_MODULEDEVICE_H

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "emulator/module/ModuleCore.h"
#include "emulator/usb/DeviceModel.h"

namespace emu {

// How long after a reply its copy comes when the reply is sent twice.
inline constexpr std::chrono::milliseconds kDoubleReplyGap{50};

// A fault aimed at the replies to one command: the first `skip` of them pass, then
// `count` are hit.
struct AimedFault {
    unsigned skip = 0;
    unsigned count = 0;
    std::chrono::milliseconds delay{0};  // of a slow reply
    std::chrono::milliseconds gap{0};    // of a reply sent twice
    unsigned commands = 0;               // of a held reply: the commands read before it goes
};

// Faults the module can be told to show on its next replies.
struct ReplyFaults {
    unsigned lostReplies = 0;                     // replies never sent
    std::map<uint8_t, AimedFault> lostRepliesTo;  // replies to one command never sent
    unsigned corruptedCrcs = 0;                   // replies sent with one CRC bit flipped
    std::chrono::milliseconds slowReplyDelay{0};  // the next reply comes this late
    std::map<uint8_t, AimedFault> slowRepliesTo;  // a reply to one command comes late
    unsigned doubledReplies = 0;                  // replies sent twice
    std::chrono::milliseconds doubledReplyGap{kDoubleReplyGap};
    std::map<uint8_t, AimedFault> doubledRepliesTo;  // replies to one command sent twice
    // A reply to one command held until the module has read more commands.
    std::map<uint8_t, AimedFault> heldRepliesTo;
    // Slow or held replies that a read of the host gave up waiting for before they came.
    unsigned slowRepliesGivenUp = 0;

    // The faults still to hit, as the control verb arms them ("lost-reply 1 1f 2 ..."),
    // so that a test can tell whether its fault was met.
    std::string pending() const;
};

// The USB side of a module: collects the host's OUT bytes into frames, lets the
// firmware answer them and hands the replies to IN transfers.
class ModuleDevice : public usbemu::DeviceModel {
  public:
    using Clock = std::chrono::steady_clock;

    explicit ModuleDevice(std::shared_ptr<ModuleCore> core);

    void onOut(uint8_t endpoint, const std::vector<uint8_t>& data) override;
    bool onIn(uint8_t endpoint, size_t capacity, std::vector<uint8_t>& reply) override;
    void onReset() override;
    void onInTimeout(uint8_t endpoint) override;
    void onReleased() override;
    // A time that setWakeUp asked for has come.
    void onWakeUp();

    // Called (with no bus lock to honour) when a reply is held back until `when`,
    // and when the firmware asks for a restart; the owner acts on it from outside.
    void setWakeUp(std::function<void(Clock::time_point when)> wakeUp);
    void setRestartRequest(std::function<void(RestartKind kind)> request);

    // A reply the firmware sends after the command that asked for it; the faults apply.
    void queueLateReply(Bytes frame) { queueReply(std::move(frame)); }

    ReplyFaults& faults() { return m_faults; }
    ModuleCore& core() { return *m_core; }

  private:
    struct PendingReply {
        Bytes frame;
        Clock::time_point readyAt;
        bool slow = false;           // held back by a slow-reply or held-reply fault
        unsigned heldFor = 0;        // commands still to be read before it goes
        bool restartsAfter = false;  // the firmware restarts once the host has taken it
    };
    // A restart the firmware asked for, waiting for the host to take the answer before it.
    struct DueRestart {
        RestartKind kind;
        Clock::time_point latest;  // when it comes though the host has not taken the answer
    };

    // `command` is the one the reply answers, when known.
    void queueReply(Bytes frame, std::optional<uint8_t> command = std::nullopt);
    bool loseReply(std::optional<uint8_t> command);
    // How late the reply to `command` comes; no delay is zero.
    std::chrono::milliseconds replyDelay(std::optional<uint8_t> command);
    // How long after the reply to `command` its copy comes; none when it is sent once.
    std::optional<std::chrono::milliseconds> copyGap(std::optional<uint8_t> command);
    // Queues `frame` to be ready at `readyAt`, waking a waiting read then.
    void queueAt(Bytes frame, Clock::time_point readyAt, bool slow);
    // A command was read: the replies held for it go now.
    void releaseHeld();
    // The firmware asked to restart after the command that queued replies from `queued` on.
    void scheduleRestart(RestartKind kind, size_t queued);
    void restartNow();

    std::shared_ptr<ModuleCore> m_core;
    Bytes m_input;
    std::deque<PendingReply> m_replies;
    ReplyFaults m_faults;
    std::function<void(Clock::time_point)> m_wakeUp;
    std::function<void(RestartKind)> m_restartRequest;
    std::optional<DueRestart> m_dueRestart;
};

}  // namespace emu

#endif
