/*
 * Plays a script of replies as a device of the I/O layer. A write only raises the count of owed
 * replies; a read takes the next reply when one is owed, wraps it in the module's or the loader's
 * frame if it is a framed one, and copies it out. The script and the count share one mutex, and
 * serve must supply a script before replies can be read.
 */
#include "fuzz/harness/ScriptedModule.h"

#include <cstring>

#include "emulator/module/ModuleFrame.h"

namespace fuzzing {

namespace {

constexpr _DEV_DEVTYPE kScriptedType = 0x7F00;
constexpr uint8_t kLoaderPrefix[5] = {'V', 'N', 'R', 'K', 0xC0};
constexpr uint8_t kMorePacket = 0xC1;

}  // namespace

ScriptedModule::ScriptedModule(Framing framing)
    : UserDevice(kScriptedType, "scripted"), m_framing(framing) {}

void ScriptedModule::serve(std::vector<Reply> replies) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The count goes back to zero with the new script, so commands left unanswered by an earlier
    // input do not let a read take a reply too early.
    m_replies.assign(replies.begin(), replies.end());
    m_owed = 0;
}

bool ScriptedModule::repliesLeft() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_replies.empty();
}

Bytes ScriptedModule::readOf(const Reply& reply) const {
    // An empty payload has no status byte, so it must leave here before the module branch reads
    // payload[0] and starts a range at begin() + 1.
    if (reply.kind != ReplyKind::Framed || reply.payload.empty()) {
        return reply.payload;
    }
    if (m_framing == Framing::Module) {
        const Bytes data(reply.payload.begin() + 1, reply.payload.end());
        return emu::buildReplyFrame(reply.payload[0], data, nullptr);
    }
    Bytes frame(kLoaderPrefix, kLoaderPrefix + sizeof(kLoaderPrefix));
    // Big-endian length of the payload alone, without the prefix: 300 bytes give 01 2C.
    frame.push_back(static_cast<uint8_t>(reply.payload.size() >> 8));
    frame.push_back(static_cast<uint8_t>(reply.payload.size()));
    frame.insert(frame.end(), reply.payload.begin(), reply.payload.end());
    return frame;
}

bool ScriptedModule::takeReply(int32_t direction, Reply& reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_replies.empty()) {
        return false;
    }
    // A read while no reply is owed finds nothing; one that the script has time out
    // takes that off.
    if (m_owed == 0 && m_replies.front().kind != ReplyKind::Timeout) {
        // True with `reply` untouched: the caller has preset it to a timeout, so the read times
        // out and the script keeps its place.
        return true;
    }
    reply = std::move(m_replies.front());
    m_replies.pop_front();
    // The interrupt endpoint's signal comes before the reply it announces, and a packet
    // that says more follow is not the whole reply.
    const bool more =
        reply.kind == ReplyKind::Raw && reply.payload.size() > 4 && reply.payload[4] == kMorePacket;
    if (direction == devdir::BULK_READ && !more &&
        (reply.kind == ReplyKind::Framed || reply.kind == ReplyKind::Raw)) {
        // Cannot wrap below zero: with nothing owed, only a timeout gets past the check above, and
        // a timeout does not reach this line.
        --m_owed;
    }
    return true;
}

DEVIO_RET ScriptedModule::exchange(const _deviceContext* control, const unsigned char*, size_t,
                                   unsigned char* in, size_t* inLength) {
    const int32_t direction = control != nullptr ? control->direction : devdir::BULK_READ;
    if (direction == devdir::WRITE) {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_owed;
        return devio::OK;
    }
    if (in == nullptr || inLength == nullptr) {
        return devio::ARGUMENTBAD;
    }
    Reply reply;
    reply.kind = ReplyKind::Timeout;
    if (!takeReply(direction, reply)) {
        return devio::COMMUNICATE_FAIL;
    }
    if (reply.kind == ReplyKind::Timeout) {
        return devio::TIMEOUT;
    }
    if (reply.kind == ReplyKind::Failure) {
        return devio::COMMUNICATE_FAIL;
    }
    const Bytes read = readOf(reply);
    // The needed size is handed back through `inLength`, and nothing is copied.
    if (*inLength < read.size()) {
        *inLength = read.size();
        return devio::BUFFER_TOO_SMALL;
    }
    if (!read.empty()) {
        std::memcpy(in, read.data(), read.size());
    }
    *inLength = read.size();
    return devio::OK;
}

}  // namespace fuzzing
