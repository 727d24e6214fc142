#ifndef TESTS_UNIT_COSAPI_KEYLINESUPPORT_H
#define TESTS_UNIT_COSAPI_KEYLINESUPPORT_H

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "COSAPI/protocol/ProtocolBytes.h"
#include "emulator/devices/UserDevice.h"
#include "emulator/module/ModuleFrame.h"

namespace keyline {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A USB key on its line, as the library's USB key transport reaches it: each frame the
// host writes ("VNRK" C0, length, payload) is answered by `answer` with a frame of the
// same kind, in order. On a cascade line (the keys behind a UART) a frame travels cut
// into packets ("VNRK" C1 for more, C0 for the last, each with its length) and its
// payload is a module packet around the APDU. A read takes the next answer, or the next
// packet of it, once it is due, and times out when none is due within its limit. An
// answer may be made late, sent twice, or lost.
class KeyLine : public emu::UserDevice {
  public:
    // The key's answer (data and status word) to a request (an APDU or raw bytes).
    using Answer = std::function<Bytes(const Bytes& request)>;

    static constexpr size_t kCascadePayload = 53;

    KeyLine(bool cascade, Answer answer)
        : UserDevice(0x7E6B, "key-line"), m_cascade(cascade), m_answer(std::move(answer)) {}

    // Every answer comes `time` after the frame it answers, as the key's own time.
    void setAnswerTime(std::chrono::milliseconds time) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answerTime = time;
    }
    // The `nth` answer from now (1: the next) comes `delay` late; those behind it wait.
    void delayAnswer(unsigned nth, std::chrono::milliseconds delay) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_delays[m_frames + nth] = delay;
    }
    // The `nth` answer from now never comes.
    void loseAnswer(unsigned nth) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lost.insert(m_frames + nth);
    }
    // The `nth` answer from now is sent twice, the copy `gap` after it.
    void doubleAnswer(unsigned nth, std::chrono::milliseconds gap) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gaps[m_frames + nth] = gap;
    }
    // The reads that the answers sent so far still wait for (packets on a cascade line).
    size_t waiting() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_due.size();
    }
    // The reads that found an answer, all told.
    unsigned delivered() const {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_delivered;
    }

    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override {
        if (control == nullptr) {
            return devio::ARGUMENTBAD;
        }
        if (control->direction == devdir::WRITE) {
            take(Bytes(out, out + outLength));
            return devio::OK;
        }
        if (control->direction == devdir::INTERRUPT_READ) {
            *inLength = 0;
            return devio::OK;
        }
        return give(*control, in, inLength);
    }

  private:
    struct Due {
        Bytes bytes;
        Clock::time_point at;
    };

    // One write: a frame, or on a cascade line a packet of one.
    void take(const Bytes& written) {
        constexpr size_t kHeader = 7;  // "VNRK", kind, length
        if (written.size() < kHeader) {
            return;
        }
        const bool more = written[4] == 0xC1;
        const size_t length =
            std::min<size_t>(protocol::readBE16(&written[5]), written.size() - kHeader);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_payload.insert(m_payload.end(), written.begin() + kHeader,
                         written.begin() + kHeader + length);
        if (m_cascade && more) {
            return;
        }
        Bytes request;
        request.swap(m_payload);
        answerFrame(request);
    }

    void answerFrame(const Bytes& payload) {
        Bytes request = payload;
        if (m_cascade) {
            emu::HostPacket packet;
            if (emu::parsePacket(payload.data(), payload.size(), std::nullopt, packet) !=
                emu::ParseStatus::Complete) {
                return;
            }
            request = packet.body;
        }
        const unsigned frame = ++m_frames;
        if (m_lost.count(frame) != 0) {
            return;
        }
        const Bytes reply =
            m_cascade ? emu::buildPacket(m_answer(request), nullptr) : m_answer(request);
        Clock::time_point at = Clock::now() + m_answerTime + m_delays[frame];
        queue(reply, at);
        if (m_gaps.count(frame) != 0) {
            queue(reply, at + m_gaps[frame]);
        }
        m_changed.notify_all();
    }

    // The reads that carry one answer frame.
    void queue(const Bytes& payload, Clock::time_point at) {
        if (!m_cascade) {
            Bytes frame{'V', 'N', 'R', 'K', 0xC0};
            protocol::appendBE16(frame, static_cast<uint16_t>(payload.size()));
            frame.insert(frame.end(), payload.begin(), payload.end());
            m_due.push_back({frame, at});
            return;
        }
        for (size_t offset = 0; offset < payload.size(); offset += kCascadePayload) {
            const size_t chunk = std::min(kCascadePayload, payload.size() - offset);
            const bool last = offset + chunk == payload.size();
            Bytes packet{'V', 'N', 'R', 'K', static_cast<uint8_t>(last ? 0xC0 : 0xC1)};
            protocol::appendBE16(packet, static_cast<uint16_t>(chunk));
            packet.insert(packet.end(), payload.begin() + offset, payload.begin() + offset + chunk);
            m_due.push_back({packet, at});
        }
    }

    DEVIO_RET give(const _deviceContext& control, unsigned char* in, size_t* inLength) {
        const Clock::time_point deadline =
            Clock::now() +
            std::chrono::milliseconds(control.timeoutEnabled != 0 ? control.timeout : 60000);
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (!m_due.empty() && m_due.front().at <= now) {
                break;
            }
            if (now >= deadline) {
                return devio::TIMEOUT;
            }
            const Clock::time_point wake =
                m_due.empty() ? deadline : std::min(deadline, m_due.front().at);
            m_changed.wait_until(lock, wake);
        }
        const Bytes bytes = std::move(m_due.front().bytes);
        m_due.pop_front();
        ++m_delivered;
        if (in == nullptr || inLength == nullptr || *inLength < bytes.size()) {
            return devio::BUFFER_TOO_SMALL;
        }
        std::memcpy(in, bytes.data(), bytes.size());
        *inLength = bytes.size();
        return devio::OK;
    }

    const bool m_cascade;
    const Answer m_answer;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    Bytes m_payload;  // the packets of the frame being written
    std::deque<Due> m_due;
    unsigned m_frames = 0;
    unsigned m_delivered = 0;
    std::chrono::milliseconds m_answerTime{0};
    std::map<unsigned, std::chrono::milliseconds> m_delays;
    std::map<unsigned, std::chrono::milliseconds> m_gaps;
    std::set<unsigned> m_lost;
};

}  // namespace keyline

#endif
