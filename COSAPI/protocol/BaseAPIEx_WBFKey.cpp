/*
 * Moves framed commands to the device and unwraps its replies, either as whole frames or, in
 * cascade mode, as a run of small packets. An exchange catches the link up, then frames and writes
 * under the output lock, then reads and unwraps under the input lock. The work buffers are shared
 * by the calls, so a frame is valid only while its lock is held. The outcome of each reply is
 * reported to the stepping base, which the next exchange consults through catchUp before it
 * writes.
 */
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"

#include <time.h>

#include <algorithm>
#include <cerrno>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/DeviceIo.h"

using protocol::Bytes;
using protocol::kWorkBufferSize;

namespace {

// Five header bytes plus the length field. Cascade code strips this prefix from the framed command
// and rebuilds one in front of the joined reply.
constexpr unsigned long kFramePrefixSize = 7;  // prefix and 2-byte length

// Sleeps the whole time even when signals interrupt it.
void sleepFully(long milliseconds) {
    // 1500 ms becomes 1 s and 500,000,000 ns; nanosleep needs the nanoseconds below one second.
    struct timespec left {
        milliseconds / 1000, (milliseconds % 1000) * 1000000L
    };
    // An interrupted nanosleep stores the remaining time in left, so each repeat sleeps only the
    // rest. Any other error ends the loop.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The length is tested first, so a transfer shorter than the header is a mismatch and is not read
// past its end.
bool startsWith(const unsigned char* bytes, size_t length, const Bytes& header) {
    return length >= header.size() && std::equal(header.begin(), header.end(), bytes);
}

}  // namespace

// With no delay, settle returns at once.
BaseAPIEx_WBFKey::BaseAPIEx_WBFKey() : BaseAPIEx_WBFKey(0) {}

BaseAPIEx_WBFKey::BaseAPIEx_WBFKey(unsigned long delay)
    : m_delay(delay), m_outFrame(protocol::newWorkBuffer()), m_inFrame(protocol::newWorkBuffer()) {
    m_protocal = new CmdProtocal_WBFKey();
    // Both buffers are zero-filled and exist from the start, but m_keyLen stays 0 and
    // m_curCryptParam null: having a buffer does not mean a key is installed.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_WBFKey::~BaseAPIEx_WBFKey() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_WBFKey::wrap(const CmdCryptParam* crypt, ProtocalParam_WBFKey* param,
                                  const CmdSet* command, unsigned long* length) {
    *length = kWorkBufferSize;
    return m_protocal->wrapCmd(crypt, param, command, m_outFrame.get(), length);
}

COSAPI_RET BaseAPIEx_WBFKey::write(void* device, _deviceContext& control,
                                   const unsigned char* bytes, size_t length) {
    control.direction = devdir::WRITE;
    DEVIO_RET ret = DeviceIo_SendCmd_Ex(static_cast<DeviceIoHandle*>(device), &control, bytes,
                                        length, nullptr, nullptr);
    return COSCommon_DeviceIoRetConvert(ret);
}

// The caller gets the received size in length, cut to the buffer size so that later parsing stays
// inside m_inFrame. The next read overwrites these bytes, the interrupt's included.
COSAPI_RET BaseAPIEx_WBFKey::read(void* device, _deviceContext& control, int32_t direction,
                                  size_t* length) {
    control.direction = direction;
    *length = kWorkBufferSize;
    DEVIO_RET ret = DeviceIo_SendCmd_Ex(static_cast<DeviceIoHandle*>(device), &control, nullptr, 0,
                                        m_inFrame.get(), length);
    if (ret != devio::OK) {
        return COSCommon_DeviceIoRetConvert(ret);
    }
    *length = std::min<size_t>(*length, kWorkBufferSize);
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_WBFKey::prepare(const _cosDeviceContext* ctx, _deviceContext& devctx) const {
    if (m_protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return init_devctx(ctx, &devctx);
}

// Runs after the locks are released, so the pause does not hold up another thread's transfer
// through them.
void BaseAPIEx_WBFKey::settle() const {
    if (m_delay != 0) {
        CommUtil_Sleep(static_cast<uint32_t>(m_delay));
    }
}

COSAPI_RET BaseAPIEx_WBFKey::sendCommand(void* device, const _cosDeviceContext* ctx,
                                         const CmdCryptParam* crypt, const CmdControlParam* control,
                                         ProtocalParam_WBFKey* param, const CmdSet* command,
                                         CmdSet* reply) {
    _deviceContext devctx;
    COSAPI_RET ret = prepare(ctx, devctx);
    if (ret != cosret::OK) {
        return ret;
    }
    // A command the framing refuses never reaches the device.
    {
        // This framing is only a trial and its bytes are not sent. Once the lock is released
        // another thread may overwrite m_outFrame, so sendOutput frames the command again.
        std::lock_guard<std::recursive_mutex> lock(m_outMutex);
        unsigned long length = 0;
        ret = wrap(crypt, param, command, &length);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    constexpr int kAttempts = 4;
    // Only a COMMUNICATE_FAIL from receive leads to another round, at most four in all. A failure
    // of catchUp or sendOutput ends the exchange at once, whatever its code. Each round sends the
    // command anew, so the device may see it more than once.
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if ((ret = catchUp(device, ctx)) != cosret::OK ||
            (ret = sendOutput(device, ctx, crypt, control, param, command)) != cosret::OK) {
            return ret;
        }
        ret = receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Exchange);
        if (ret != cosret::COMMUNICATE_FAIL) {
            return ret;
        }
    }
    return ret;
}

// Reads one reply and discards it unparsed, which brings the link past an answer nobody will use.
// The bytes stay in m_inFrame until the next read.
COSAPI_RET BaseAPIEx_WBFKey::dropReply(void* device, const _cosDeviceContext* ctx,
                                       uint64_t waitMs) {
    _deviceContext control;
    COSAPI_RET ret = prepare(ctx, control);
    if (ret != cosret::OK) {
        return ret;
    }
    // Only the reads of the caller's settings: no operation of its rides along.
    control.operation = 0;
    control.operationArgument = nullptr;
    control.timeoutEnabled = 1;
    control.timeout = waitMs;
    std::lock_guard<std::recursive_mutex> lock(m_inMutex);
    if (m_cascadeOn) {
        return dropCascade(device, control);
    }
    size_t length = 0;
    return readPlain(device, control, &length);
}

COSAPI_RET BaseAPIEx_WBFKey::dropCascade(void* device, _deviceContext& control) {
    bool began = false;
    for (;;) {
        size_t length = 0;
        // The first packet may take waitMs, and a failure there is returned because nothing was
        // dropped. After a first packet with the more header, a failed read counts as the end of
        // the frame.
        const COSAPI_RET ret = readPlain(device, control, &length);
        if (ret != cosret::OK) {
            // A frame cut short is dropped as far as it came.
            return began ? cosret::OK : ret;
        }
        // Any packet without the more header ends the frame, be it the last packet or one with a
        // foreign header.
        if (!startsWith(m_inFrame.get(), length, m_cascade.moreHeader)) {
            return cosret::OK;
        }
        began = true;
        // A wait of 200 ms rises to 1000 for the further packets; one of 3000 ms stays as it is.
        control.timeout = std::max<uint64_t>(control.timeout, kCascadeRestWait);
    }
}

COSAPI_RET BaseAPIEx_WBFKey::sendOutput(void* device, const _cosDeviceContext* ctx,
                                        const CmdCryptParam* crypt, const CmdControlParam*,
                                        ProtocalParam_WBFKey* param, const CmdSet* command) {
    _deviceContext devctx;
    COSAPI_RET ret = prepare(ctx, devctx);
    if (ret != cosret::OK) {
        return ret;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_outMutex);
        unsigned long length = 0;
        ret = wrap(crypt, param, command, &length);
        if (ret != cosret::OK) {
            return ret;
        }
        // writeCascade subtracts the prefix from this unsigned length; a shorter frame would wrap
        // round to a huge payload.
        if (m_cascadeOn && length < kFramePrefixSize) {
            return cosret::ARGUMENTBAD;
        }
        ret = m_cascadeOn ? writeCascade(device, devctx, length)
                          : write(device, devctx, m_outFrame.get(), length);
        if (ret != cosret::OK) {
            return ret;
        }
        // This wait is slept with m_outMutex held, so no other command can be written through this
        // transport until it is over.
        if (param != nullptr && param->m_writeWait > 0) {
            sleepFully(param->m_writeWait);
        }
    }
    settle();
    return cosret::OK;
}

// Cuts the payload of m_outFrame into packets, each with its own header and length in place of the
// frame's prefix. With maxPayload 53, a 120-byte frame has 113 payload bytes and goes out as 53,
// 53 and 7, in packets of 60, 60 and 14 bytes.
COSAPI_RET BaseAPIEx_WBFKey::writeCascade(void* device, _deviceContext& control,
                                          unsigned long length) {
    size_t offset = kFramePrefixSize;
    // The body runs at least once, so a frame of only 7 bytes still goes out as one last packet
    // with length 0.
    do {
        const size_t chunk = std::min<size_t>(m_cascade.maxPayload, length - offset);
        const bool last = offset + chunk == length;
        m_cascadePacket = last ? m_cascade.lastHeader : m_cascade.moreHeader;
        protocol::appendBE16(m_cascadePacket, static_cast<uint16_t>(chunk));
        protocol::appendBytes(m_cascadePacket, m_outFrame.get() + offset, chunk);
        COSAPI_RET ret = write(device, control, m_cascadePacket.data(), m_cascadePacket.size());
        // Wiped before the result is looked at, so a failed write leaves no command bytes here
        // either.
        protocol::wipe(m_cascadePacket);
        if (ret != cosret::OK) {
            return ret;
        }
        offset += chunk;
    } while (offset < length);
    return cosret::OK;
}

COSAPI_RET BaseAPIEx_WBFKey::sendInput(void* device, const _cosDeviceContext* ctx,
                                       const CmdCryptParam* crypt, const CmdControlParam*,
                                       ProtocalParam_WBFKey* param, CmdSet* reply) {
    return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Half);
}

COSAPI_RET BaseAPIEx_WBFKey::readOwedReply(void* device, const _cosDeviceContext* ctx,
                                           const CmdCryptParam* crypt, ProtocalParam_WBFKey* param,
                                           CmdSet* reply) {
    return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::OwedExchange);
}

// Common path of the three ways to read a reply; role tells the stepping base which kind of reply
// was read or missed. The input lock is held from the first read to the report, so no other reader
// can take a packet in between.
COSAPI_RET BaseAPIEx_WBFKey::receive(void* device, const _cosDeviceContext* ctx,
                                     const CmdCryptParam* crypt, ProtocalParam_WBFKey* param,
                                     CmdSet* reply, protocol::ReplyFor role) {
    _deviceContext devctx;
    COSAPI_RET ret = prepare(ctx, devctx);
    if (ret != cosret::OK) {
        return ret;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_inMutex);
        size_t length = 0;
        const unsigned char* frame = m_inFrame.get();
        // Restarted for each reply because readPlain also counts the transfers that dropReply
        // discards.
        m_transfersCame = 0;
        if (m_cascadeOn) {
            ret = readCascade(device, devctx);
            // Taken only after readCascade, since filling the vector may move its storage.
            frame = m_cascadeFrame.data();
            length = m_cascadeFrame.size();
        } else {
            ret = readPlain(device, devctx, &length);
        }
        if (ret == cosret::OK) {
            ret = m_protocal->unwrapCmd(crypt, param, frame, length, reply);
            // Reported even when unwrapCmd refused the bytes: the reply did arrive, and ret tells
            // the base whether it fitted.
            replyRead(role, ret);
        } else {
            // A reply begun, or a read after which the I/O layer reset the device (what
            // became of the reply is the device's), leaves the link in doubt.
            replyMissed(role, ret, m_transfersCame != 0 || ret == cosret::COMMUNICATE_FAIL);
        }
        protocol::wipe(m_cascadeFrame);
    }
    if (ret == cosret::OK) {
        settle();
    }
    return ret;
}

COSAPI_RET BaseAPIEx_WBFKey::readPlain(void* device, _deviceContext& control, size_t* length) {
    // The interrupt only announces the data: its bytes are overwritten by the bulk read, and it is
    // not counted as a transfer of the reply.
    if (m_waitInterrupt) {
        COSAPI_RET ret = read(device, control, devdir::INTERRUPT_READ, length);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    const COSAPI_RET ret = read(device, control, devdir::BULK_READ, length);
    if (ret == cosret::OK) {
        ++m_transfersCame;
    }
    return ret;
}

// Joins the packets' payloads behind a single prefix, so that unwrapCmd sees the same form as an
// uncut frame. Payloads of 53, 53 and 7 bytes give a 120-byte frame.
COSAPI_RET BaseAPIEx_WBFKey::readCascade(void* device, _deviceContext& control) {
    // Room for the longest frame at once: a frame that grew into new room would leave its
    // first packets in the block given up.
    m_cascadeFrame.reserve(kWorkBufferSize);
    m_cascadeFrame = m_cascade.lastHeader;
    // Holds the place of the length field, which is known only once the last packet has come.
    m_cascadeFrame.insert(m_cascadeFrame.end(), 2, 0);
    for (;;) {
        size_t length = 0;
        COSAPI_RET ret = readPlain(device, control, &length);
        if (ret != cosret::OK) {
            return ret;
        }
        if (length == 0) {
            return cosret::ARGUMENTBAD;
        }
        const unsigned char* packet = m_inFrame.get();
        const bool more = startsWith(packet, length, m_cascade.moreHeader);
        // A packet must open with one of the two headers; the more header is tried first and keeps
        // the loop going.
        if (!more && !startsWith(packet, length, m_cascade.lastHeader)) {
            return cosret::RECEIVE_DATA_INVALID;
        }
        // The payload size follows from the transfer length. A packet of 5 to 7 bytes adds
        // nothing, and the test keeps the subtraction from wrapping.
        const size_t part = length > kFramePrefixSize ? length - kFramePrefixSize : 0;
        if (m_cascadeFrame.size() + part > kWorkBufferSize) {
            return cosret::BUFFER_TOO_SMALL;
        }
        protocol::appendBytes(m_cascadeFrame, packet + kFramePrefixSize, part);
        if (!more) {
            break;
        }
    }
    // The frame's length field is 16 bits wide: a longer assembly cannot be one frame.
    const size_t payload = m_cascadeFrame.size() - kFramePrefixSize;
    if (payload > 0xFFFF) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The length is stored high byte first: 113 bytes give 0x00 and 0x71.
    m_cascadeFrame[5] = static_cast<unsigned char>(payload >> 8);
    m_cascadeFrame[6] = static_cast<unsigned char>(payload);
    return cosret::OK;
}
