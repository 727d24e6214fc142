/*
 * Sends commands as single packets over an SPI byte stream and finds each reply by its prefix,
 * then reads the big-endian length and the body it announces. sendCommand first catches up on owed
 * replies, then writes through sendOutput and reads through receive; sendInput uses the same
 * receive for a reply on its own. readPacket delimits packets both for kept replies and for those
 * dropReply discards. Input and output have separate recursive locks, and sendCommand takes the
 * input lock first and the output lock inside it; the reverse order elsewhere could deadlock.
 */
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/SerialLink.h"

namespace {

// Lengths wider than this could not announce a reply that fits the reply buffer.
constexpr unsigned long kMaxLengthSize = 4;

// The reply's prefix read byte by byte. A byte that breaks a partial match empties it
// and is dropped, not tried as a first byte. A paced hunt sleeps the record's poll
// interval before each read while nothing matches and ends at the record's timeout;
// every hunt ends after a bound of reads.
class PrefixHunt {
  public:
    // Keeps references to the reader and the record, so the hunt must not outlive either.
    PrefixHunt(serial::Reader& reader, const ProtocalParam_SPIKey& param, uint64_t start,
               bool paced)
        : m_reader(reader), m_param(param), m_start(start), m_paced(paced) {}

    COSAPI_RET run() {
        // `matched` is also the buffer offset of the next byte: a miss sends the next read back to
        // offset 0, and a full match leaves the prefix at the buffer's start with the length to
        // follow. With prefix AA 55, the stream AA AA 55 is not a match, since the second AA
        // resets the count and is dropped.
        unsigned long matched = 0;
        for (unsigned long reads = 0; matched < m_param.m_recvPrefixLen; ++reads) {
            // Tested before each read, so a read under way is not cut short by the timeout. Empty
            // reads count towards the bound too.
            if (expired() || reads == BaseAPIEx_SPIKey::kMaxHuntReads) {
                return cosret::DEV_TIMEOUT;
            }
            // The pause is skipped once a first byte has matched, so the rest of the prefix is
            // read without delay.
            if (m_paced && matched == 0 && m_param.m_pollInterval != 0) {
                CommUtil_Sleep(static_cast<uint32_t>(m_param.m_pollInterval));
            }
            unsigned long got = 0;
            COSAPI_RET ret = m_reader.read(matched, 1, &got);
            if (ret != cosret::OK) {
                return ret;
            }
            // An empty read keeps the partial match and only uses up one read.
            if (got == 0) {
                continue;
            }
            matched = m_reader.data()[matched] == m_param.m_recvPrefix[matched] ? matched + 1 : 0;
        }
        return cosret::OK;
    }

  private:
    bool expired() const {
        // A timeout of 0 sets no time limit and leaves only the read bound. With a timeout of 500
        // and a start at 1000, the hunt still reads at tick 1500 and stops at 1501.
        return m_paced && m_param.m_timeout != 0 &&
               CommUtil_GetTickCount() - m_start > m_param.m_timeout;
    }

    serial::Reader& m_reader;
    const ProtocalParam_SPIKey& m_param;
    uint64_t m_start;
    bool m_paced;
};

bool fitsInput(const ProtocalParam_SPIKey* param) {
    // The record must name a non-empty prefix of at most half the work buffer, which leaves room
    // for the length and body, and a length field of 1 to 4 bytes. A null record is refused as
    // well.
    return param != nullptr && param->m_recvPrefix && param->m_recvPrefixLen != 0 &&
           param->m_recvPrefixLen <= protocol::kWorkBufferSize / 2 && param->m_lengthSize != 0 &&
           param->m_lengthSize <= kMaxLengthSize;
}

// Reads exactly `count` bytes to `offset`; fewer is RECEIVE_DATA_INVALID.
COSAPI_RET readExactly(serial::Reader& reader, unsigned long offset, unsigned long count) {
    // Checked before reading, so a body length announced by the device that would run past the
    // work buffer is refused without a read.
    if (offset + count > protocol::kWorkBufferSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    unsigned long got = 0;
    COSAPI_RET ret = reader.read(offset, count, &got);
    if (ret != cosret::OK) {
        return ret;
    }
    return got == count ? cosret::OK : cosret::RECEIVE_DATA_INVALID;
}

}  // namespace

BaseAPIEx_SPIKey::BaseAPIEx_SPIKey() : BaseAPIEx_SPIKey(0) {}

// The other constructor delegates here with 0, which means no pause after a reply.
BaseAPIEx_SPIKey::BaseAPIEx_SPIKey(unsigned long delayMs)
    : m_outBuffer(protocol::newWorkBuffer()),
      m_inBuffer(protocol::newWorkBuffer()),
      m_delay(delayMs) {
    m_protocal = new CmdProtocal_SPIKey();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_SPIKey::~BaseAPIEx_SPIKey() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SPIKey::sendCommand(void* device, const _cosDeviceContext* context,
                                         const CmdCryptParam* crypt, const CmdControlParam*,
                                         ProtocalParam_SPIKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    // Held from catching up to the end of the reply, so no other reader can take the answer in
    // between. receive locks it again on the same thread, which is why the mutex is recursive.
    std::lock_guard<std::recursive_mutex> hold(m_inMutex);
    // Lets dropReply delimit stale packets by this command's record; an unusable record leaves
    // null, and dropReply then uses a default one.
    m_layout = fitsInput(param) ? param : nullptr;
    COSAPI_RET ret = catchUpHeld(device, context);
    // Cleared on success and failure alike, since the record belongs to the caller and the pointer
    // must not outlast the call.
    m_layout = nullptr;
    if (ret == cosret::OK) {
        ret = sendOutput(device, context, crypt, nullptr, param, command);
    }
    return ret != cosret::OK
               ? ret
               : receive(device, context, crypt, param, reply, protocol::ReplyFor::Exchange);
}

COSAPI_RET BaseAPIEx_SPIKey::sendOutput(void* device, const _cosDeviceContext* context,
                                        const CmdCryptParam* crypt, const CmdControlParam*,
                                        ProtocalParam_SPIKey* param, const CmdSet* command) {
    // Guards m_outBuffer, which every command reuses, and keeps two packets from mixing on the
    // stream.
    std::lock_guard<std::recursive_mutex> hold(m_outMutex);
    return serial::writeFrameIn(m_outBuffer.get(), m_protocal, device, context, crypt, param,
                                command);
}

COSAPI_RET BaseAPIEx_SPIKey::sendInput(void* device, const _cosDeviceContext* context,
                                       const CmdCryptParam* crypt, const CmdControlParam*,
                                       ProtocalParam_SPIKey* param, CmdSet* reply) {
    return receive(device, context, crypt, param, reply, protocol::ReplyFor::Half);
}

COSAPI_RET BaseAPIEx_SPIKey::receive(void* device, const _cosDeviceContext* context,
                                     const CmdCryptParam* crypt, ProtocalParam_SPIKey* param,
                                     CmdSet* reply, protocol::ReplyFor role) {
    std::lock_guard<std::recursive_mutex> hold(m_inMutex);
    // Taken after the lock is held, so time spent waiting for another reader does not count
    // against the timeout.
    const uint64_t start = CommUtil_GetTickCount();
    if (!fitsInput(param)) {
        return cosret::ARGUMENTBAD;
    }
    const COSAPI_RET ret = serial::receiveFrame(
        m_protocal, device, context, crypt, param, reply, m_inBuffer.get(),
        [param, start](serial::Reader& reader, unsigned long* end) {
            return readPacket(reader, *param, start, true, end);
        },
        *this, role);
    // The pause runs with the input lock still held, so the next exchange or read has to wait for
    // it too.
    if (ret == cosret::OK && m_delay != 0) {
        CommUtil_Sleep(static_cast<uint32_t>(m_delay));
    }
    return ret;
}

COSAPI_RET BaseAPIEx_SPIKey::readPacket(serial::Reader& reader, const ProtocalParam_SPIKey& param,
                                        uint64_t start, bool paced, unsigned long* end) {
    COSAPI_RET ret = PrefixHunt(reader, param, start, paced).run();
    // The length field follows the prefix directly, so the body starts at `header`.
    const unsigned long header = param.m_recvPrefixLen + param.m_lengthSize;
    if (ret == cosret::OK) {
        ret = readExactly(reader, param.m_recvPrefixLen, param.m_lengthSize);
    }
    unsigned long body = 0;
    for (unsigned long i = param.m_recvPrefixLen; ret == cosret::OK && i < header; ++i) {
        // The most significant byte comes first: with a 2-byte prefix and length bytes 01 02, the
        // body is 258 bytes, `header` is 4 and `end` becomes 262.
        body = body << 8 | reader.data()[i];
    }
    if (ret == cosret::OK) {
        ret = readExactly(reader, header, body);
    }
    *end = header + body;
    // `end` is set even when a step failed, so it marks a whole packet only when the result is OK.
    return ret;
}

COSAPI_RET BaseAPIEx_SPIKey::dropReply(void* device, const _cosDeviceContext* context,
                                       uint64_t waitMs) {
    const ProtocalParam_SPIKey own;
    // m_layout is read without locking here, so the caller must hold m_inMutex.
    const ProtocalParam_SPIKey& layout = m_layout != nullptr ? *m_layout : own;
    return serial::dropFrame(device, context, waitMs,
                             [&layout](serial::Reader& reader, unsigned long* end) {
                                 // An unpaced hunt never looks at the start tick, so 0 serves. It
                                 // neither sleeps nor checks the record's timeout; the wait is
                                 // handed to dropFrame, and the read bound still applies.
                                 return readPacket(reader, layout, 0, false, end);
                             });
}

COSAPI_RET BaseAPIEx_SPIKey::input_header_search(const unsigned char* pattern,
                                                 unsigned long patternLength,
                                                 const unsigned char* data,
                                                 unsigned long dataLength, unsigned long* position,
                                                 unsigned long* matchLength) {
    if (pattern == nullptr || patternLength == 0 || data == nullptr || position == nullptr ||
        matchLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    for (unsigned long i = 0; i < dataLength; ++i) {
        // Near the end only the remaining bytes are compared, so a pattern cut off by the end of
        // the data still counts. Pattern AA 55 in data 01 AA gives position 1 and match length 1,
        // and the caller must compare that length with the pattern's.
        const unsigned long count = std::min(patternLength, dataLength - i);
        if (std::memcmp(data + i, pattern, count) == 0) {
            *position = i;
            *matchLength = count;
            return cosret::OK;
        }
    }
    // Also the answer for empty data; the two outputs are left untouched.
    return cosret::DEV_DATA_NOT_FOUND;
}
