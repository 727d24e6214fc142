/*
 * Gathers the bytes a host writes, has the core cut them into frames and answer them, and lines
 * the replies up in one queue that IN transfers empty from the front. On its way into the queue a
 * reply meets the armed faults, which may drop, corrupt, hold, delay or copy it. A restart the
 * firmware asks for is tied to the reply queued with it and reported once the host takes that
 * reply, lets the interface go or runs out of time. The class takes no lock, so its callers have
 * to keep their calls apart.
 */
#include "emulator/module/ModuleDevice.h"

#include <cstdio>
#include <utility>

namespace emu {

namespace {

constexpr uint8_t kInterruptEndpoint = 0x83;
// How long a restarting module waits for the host to take its last answer while the host
// holds the interface: wide of what a host that reads it takes.
constexpr std::chrono::seconds kAnswerTakenWithin(2);

// Whether the fault aimed at `command` hits this reply; a hit is used up.
bool hits(std::map<uint8_t, AimedFault>& faults, std::optional<uint8_t> command) {
    if (!command) {
        return false;
    }
    auto aimed = faults.find(*command);
    if (aimed == faults.end() || aimed->second.count == 0) {
        return false;
    }
    AimedFault& fault = aimed->second;
    // With skip 1 and count 2 the first reply passes, the next two are hit and the fourth passes.
    // A spent entry stays in the map, so the caller can still read its delay or gap after the hit.
    if (fault.skip > 0) {
        --fault.skip;
        return false;
    }
    --fault.count;
    return true;
}

void describeAimed(std::string& out, const char* kind,
                   const std::map<uint8_t, AimedFault>& faults) {
    char text[64];
    for (const auto& [command, fault] : faults) {
        if (fault.count > 0) {
            // The amount is the commands of a held reply, the milliseconds of a slow one, or else
            // the count. Three replies to 0x1f slowed by 300 ms from the second on read
            // "slow-reply 300 1f 2 3".
            unsigned long amount = fault.commands > 0 ? fault.commands : fault.count;
            if (fault.delay.count() > 0) {
                amount = static_cast<unsigned long>(fault.delay.count());
            }
            std::snprintf(text, sizeof(text), " %s %lu %02x %u", kind, amount, command,
                          fault.skip + 1);
            out += text;
            if (fault.delay.count() > 0 && fault.count > 1) {
                out += " " + std::to_string(fault.count);
            }
        }
    }
}

}  // namespace

std::string ReplyFaults::pending() const {
    std::string out;
    if (lostReplies > 0) {
        out += " lost-reply " + std::to_string(lostReplies);
    }
    if (corruptedCrcs > 0) {
        out += " bad-crc " + std::to_string(corruptedCrcs);
    }
    if (slowReplyDelay.count() > 0) {
        out += " slow-reply " + std::to_string(slowReplyDelay.count());
    }
    if (doubledReplies > 0) {
        out += " double-reply " + std::to_string(doubledReplies);
    }
    describeAimed(out, "lost-reply", lostRepliesTo);
    describeAimed(out, "slow-reply", slowRepliesTo);
    describeAimed(out, "double-reply", doubledRepliesTo);
    describeAimed(out, "held-reply", heldRepliesTo);
    return out;
}

ModuleDevice::ModuleDevice(std::shared_ptr<ModuleCore> core) : m_core(std::move(core)) {}

void ModuleDevice::setWakeUp(std::function<void(Clock::time_point)> wakeUp) {
    m_wakeUp = std::move(wakeUp);
}

void ModuleDevice::setRestartRequest(std::function<void(RestartKind)> request) {
    m_restartRequest = std::move(request);
}

void ModuleDevice::onOut(uint8_t, const std::vector<uint8_t>& data) {
    m_input.insert(m_input.end(), data.begin(), data.end());
    for (;;) {
        FrameStep step = m_core->readFrame(m_input);
        // What is left may be half a frame and stays for the next transfer. Any other status has
        // to consume bytes, or the loop would read the same input again.
        if (step.status == ParseStatus::NeedMore) {
            return;
        }
        m_input.erase(m_input.begin(), m_input.begin() + step.consumed);
        // Runs before the new reply is queued, so that a reply held by this very command does not
        // count it.
        releaseHeld();
        // A lost reply leaves the size unchanged, which tells scheduleRestart that there is no
        // answer to wait for.
        const size_t queued = m_replies.size();
        if (step.reply) {
            queueReply(std::move(*step.reply), step.command);
        }
        const RestartKind restart = m_core->takeRestartRequest();
        if (restart != RestartKind::None) {
            scheduleRestart(restart, queued);
        }
    }
}

// A module restarts once its answer has gone out: a host that reads the answer late still
// gets it. Without an answer to send, or once the host has let the interface go, it
// restarts at once.
void ModuleDevice::scheduleRestart(RestartKind kind, size_t queued) {
    m_dueRestart = DueRestart{kind, Clock::now() + kAnswerTakenWithin};
    if (queued == m_replies.size()) {
        restartNow();
        return;
    }
    // Of a reply sent twice this is the first copy, so the restart does not wait for the second.
    m_replies[queued].restartsAfter = true;
    if (m_wakeUp) {
        m_wakeUp(m_dueRestart->latest);
    }
}

void ModuleDevice::restartNow() {
    // Taking the due restart out first keeps the host's read, the release and the deadline from
    // reporting it twice.
    const std::optional<DueRestart> due = std::exchange(m_dueRestart, std::nullopt);
    if (due && m_restartRequest) {
        m_restartRequest(due->kind);
    }
}

void ModuleDevice::onReleased() {
    restartNow();
}

void ModuleDevice::onWakeUp() {
    // Wake-ups for slow replies come here too, so the deadline has to be checked.
    if (m_dueRestart && m_dueRestart->latest <= Clock::now()) {
        restartNow();
    }
}

bool ModuleDevice::loseReply(std::optional<uint8_t> command) {
    if (hits(m_faults.lostRepliesTo, command)) {
        return true;
    }
    if (m_faults.lostReplies > 0) {
        --m_faults.lostReplies;
        return true;
    }
    return false;
}

void ModuleDevice::queueReply(Bytes frame, std::optional<uint8_t> command) {
    if (loseReply(command)) {
        return;
    }
    if (m_faults.corruptedCrcs > 0) {
        --m_faults.corruptedCrcs;
        frame.back() ^= 0x01;
    }
    if (hits(m_faults.heldRepliesTo, command)) {
        // Behind every reply to come: it blocks them until it goes.
        m_replies.push_back({std::move(frame), Clock::time_point::max(), true,
                             m_faults.heldRepliesTo[*command].commands});
        return;
    }
    const std::chrono::milliseconds delay = replyDelay(command);
    const Clock::time_point readyAt = Clock::now() + delay;
    const bool slow = delay.count() > 0;
    const std::optional<std::chrono::milliseconds> gap = copyGap(command);
    if (gap) {
        queueAt(frame, readyAt, slow);
        // With a delay of 200 ms and a gap of 50 ms the two are ready after 200 and 250 ms. The
        // copy is not marked slow, so a read that gives up counts the pair once.
        queueAt(std::move(frame), readyAt + *gap, false);
    } else {
        queueAt(std::move(frame), readyAt, slow);
    }
}

void ModuleDevice::queueAt(Bytes frame, Clock::time_point readyAt, bool slow) {
    if (readyAt > Clock::now() && m_wakeUp) {
        m_wakeUp(readyAt);
    }
    m_replies.push_back({std::move(frame), readyAt, slow});
}

void ModuleDevice::releaseHeld() {
    for (PendingReply& reply : m_replies) {
        // Zero marks a reply that is not held or was released before; counting it down would wrap
        // around.
        if (reply.heldFor > 0 && --reply.heldFor == 0) {
            reply.readyAt = Clock::now();
        }
    }
}

// A slow reply is counted once, by the first read that gave up before it came.
void ModuleDevice::onInTimeout(uint8_t) {
    const Clock::time_point now = Clock::now();
    for (PendingReply& reply : m_replies) {
        if (reply.slow && reply.readyAt > now) {
            reply.slow = false;
            ++m_faults.slowRepliesGivenUp;
        }
    }
}

std::chrono::milliseconds ModuleDevice::replyDelay(std::optional<uint8_t> command) {
    if (hits(m_faults.slowRepliesTo, command)) {
        return m_faults.slowRepliesTo[*command].delay;
    }
    // A hit of an aimed fault leaves this delay for a later reply. Taking it resets it, so it
    // slows one reply.
    return std::exchange(m_faults.slowReplyDelay, std::chrono::milliseconds(0));
}

std::optional<std::chrono::milliseconds> ModuleDevice::copyGap(std::optional<uint8_t> command) {
    if (hits(m_faults.doubledRepliesTo, command)) {
        return m_faults.doubledRepliesTo[*command].gap;
    }
    if (m_faults.doubledReplies > 0) {
        --m_faults.doubledReplies;
        return m_faults.doubledReplyGap;
    }
    return std::nullopt;
}

bool ModuleDevice::onIn(uint8_t endpoint, size_t, std::vector<uint8_t>& reply) {
    // Only the front is looked at: a reply that is ready still waits behind a slow one, which
    // keeps the order.
    if (m_replies.empty() || m_replies.front().readyAt > Clock::now()) {
        return false;
    }
    // The interrupt endpoint only signals that a reply is ready.
    if (endpoint == kInterruptEndpoint) {
        // The reply stays queued for the read that fetches it.
        reply.assign(1, 0x01);
        return true;
    }
    const bool restarts = m_replies.front().restartsAfter;
    reply = std::move(m_replies.front().frame);
    m_replies.pop_front();
    if (restarts) {
        restartNow();
    }
    return true;
}

void ModuleDevice::onReset() {
    // Armed faults and callbacks outlive a reset; a restart still due is dropped with the replies.
    m_input.clear();
    m_replies.clear();
    m_dueRestart.reset();
    m_core->restart();
}

}  // namespace emu
