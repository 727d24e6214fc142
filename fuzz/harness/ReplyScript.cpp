/*
 * Turns fuzz input into a list of replies and back, and builds the two framed reply forms that
 * seeds use. Parsing accepts every input: kinds are masked to two bits and lengths are cut to what
 * is left. What writeScript produces, parseScript reads back unchanged for payloads up to 65535
 * bytes.
 */
#include "fuzz/harness/ReplyScript.h"

#include <algorithm>

namespace fuzzing {

namespace {

constexpr size_t kRecordHeader = 3;  // kind, 2-byte length

}  // namespace

std::vector<Reply> parseScript(const uint8_t* data, size_t size) {
    std::vector<Reply> replies;
    size_t at = 0;
    // `at` never passes `size`, since each length is cut to the rest, so the unsigned subtraction
    // cannot wrap. One or two bytes left at the end are ignored.
    while (size - at >= kRecordHeader) {
        Reply reply;
        reply.kind = static_cast<ReplyKind>(data[at] & 0x03);
        const size_t announced = static_cast<size_t>(data[at + 1] << 8 | data[at + 2]);
        at += kRecordHeader;
        const size_t length = std::min(announced, size - at);
        reply.payload.assign(data + at, data + at + length);
        at += length;
        replies.push_back(std::move(reply));
    }
    return replies;
}

Bytes writeScript(const std::vector<Reply>& replies) {
    Bytes out;
    for (const Reply& reply : replies) {
        const size_t length = std::min<size_t>(reply.payload.size(), 0xFFFF);
        out.push_back(static_cast<uint8_t>(reply.kind));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(length));
        out.insert(out.end(), reply.payload.begin(), reply.payload.begin() + length);
    }
    return out;
}

Reply moduleReply(uint8_t status, const Bytes& data) {
    Reply reply;
    reply.payload.push_back(status);
    reply.payload.insert(reply.payload.end(), data.begin(), data.end());
    return reply;
}

Reply loaderReply(uint16_t statusWord, const Bytes& data) {
    Reply reply;
    reply.payload = data;
    reply.payload.push_back(static_cast<uint8_t>(statusWord >> 8));
    reply.payload.push_back(static_cast<uint8_t>(statusWord));
    return reply;
}

}  // namespace fuzzing
