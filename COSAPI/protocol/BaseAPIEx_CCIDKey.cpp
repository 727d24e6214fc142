/*
 * Carries one command to a card and turns its answer into a finished reply, acting on two kinds of
 * status word along the way. sendCommand frames the command, sends it through transfer and looks
 * at the last two bytes: 6Cxx leads to one resend, 61xx to fetchWaiting, and anything else goes
 * straight to unwrapCmd. The status helpers rely on transfer, which turns down answers too short
 * to hold a status word. Frames and answers are local to a call, so none is carried over to the
 * next command.
 */
#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"

#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/protocol/DeviceCall.h"

namespace {

using protocol::Bytes;

constexpr unsigned char kWrongLength = 0x6C;
constexpr unsigned char kBytesWaiting = 0x61;
constexpr unsigned long kStatusWordLen = 2;

// Needs at least two bytes: on a shorter reply the unsigned subtraction would wrap and index far
// outside the vector. The length check in transfer guarantees them.
unsigned char sw1(const Bytes& reply) {
    return reply[reply.size() - 2];
}

unsigned char sw2(const Bytes& reply) {
    return reply[reply.size() - 1];
}

// One command out and its response in, in one call; I/O codes stay as they are.
COSAPI_RET transfer(void* device, const _deviceContext& control, const Bytes& frame, Bytes& reply) {
    const DEVIO_RET io =
        protocol::deviceCall(device, control, &frame, &reply, protocol::kWorkBufferSize);
    if (io != devio::OK) {
        return io;
    }
    // A call that succeeds can still bring fewer than two bytes; refusing them here lets callers
    // read and cut off the status word without a check of their own.
    return reply.size() < kStatusWordLen ? cosret::RECEIVE_DATA_INVALID : cosret::OK;
}

// GET RESPONSE until the card announces no more bytes; `reply` ends 61xx on entry and
// holds the gathered data and the last status word on return. The data that came
// before the first 61xx are dropped.
COSAPI_RET fetchWaiting(void* device, const _deviceContext& control, Bytes& reply) {
    Bytes gathered;
    // The loop works on a copy, so `reply` keeps the first answer until the whole chain has
    // succeeded and the swap replaces it.
    Bytes answer = reply;
    for (unsigned round = 0; sw1(answer) == kBytesWaiting; ++round) {
        // Tested before sending, so at most 1024 requests go out for one command.
        if (round == BaseAPIEx_CCIDKey::kMaxResponseRounds) {
            return cosret::COMMUNICATE_FAIL;
        }
        // The announced count becomes the expected length: after 61 10 the request is 00 C0 00 00
        // 10, which asks for 16 bytes.
        const Bytes getResponse{0x00, 0xC0, 0x00, 0x00, sw2(answer)};
        COSAPI_RET ret = transfer(device, control, getResponse, answer);
        if (ret != cosret::OK) {
            return ret;
        }
        // Each part loses its status word here and the last one is put back after the loop: AA BB
        // 61 01 followed by CC 90 00 gives AA BB CC 90 00.
        gathered.insert(gathered.end(), answer.begin(), answer.end() - kStatusWordLen);
        // The whole response must fit the reply buffer, as one read of it would.
        if (gathered.size() + kStatusWordLen > protocol::kWorkBufferSize) {
            return cosret::RECEIVE_DATA_INVALID;
        }
    }
    gathered.insert(gathered.end(), answer.end() - kStatusWordLen, answer.end());
    reply.swap(gathered);
    return cosret::OK;
}

}  // namespace

BaseAPIEx_CCIDKey::BaseAPIEx_CCIDKey() {
    m_protocal = new CmdProtocal_CCIDKey();
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_CCIDKey::~BaseAPIEx_CCIDKey() {
    delete m_protocal;
}

DEVIO_RET BaseAPIEx_CCIDKey::resetReader(void* device, const _cosDeviceContext* context,
                                         unsigned char* atr, unsigned long* atrLength) {
    // The I/O call takes a non-const context, hence the cast; the caller's own context goes down,
    // not a copy. `device` must really be a DeviceIoHandle, as the cast from void* checks nothing.
    return DeviceIo_Reset_Ex(static_cast<DeviceIoHandle*>(device),
                             const_cast<_cosDeviceContext*>(context), atr, atrLength);
}

COSAPI_RET BaseAPIEx_CCIDKey::sendCommand(void* device, const _cosDeviceContext* context,
                                          const CmdCryptParam* crypt, const CmdControlParam*,
                                          ProtocalParam_CCIDKey* param, const CmdSet* command,
                                          CmdSet* reply) {
    if (m_protocal == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    const _deviceContext control = protocol::callControl(context);
    Bytes frame;
    COSAPI_RET ret = protocol::wrapFrame(*m_protocal, crypt, param, command, frame);
    if (ret != cosret::OK) {
        return ret;
    }
    Bytes answer;
    ret = transfer(device, control, frame, answer);
    if (ret != cosret::OK) {
        return ret;
    }
    // The card names the right length in its second status byte, which replaces the last byte of
    // the frame: after 6C 20, a frame ending in 00 goes out again ending in 20. There is one
    // resend, and a second 6Cxx would go to unwrapCmd as it is.
    if (sw1(answer) == kWrongLength && !frame.empty()) {
        frame.back() = sw2(answer);
        ret = transfer(device, control, frame, answer);
    } else if (sw1(answer) == kBytesWaiting) {
        ret = fetchWaiting(device, control, answer);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return m_protocal->unwrapCmd(crypt, param, answer.data(), answer.size(), reply);
}

COSAPI_RET BaseAPIEx_CCIDKey::sendOutput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                         const CmdControlParam*, ProtocalParam_CCIDKey*,
                                         const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_CCIDKey::sendInput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                        const CmdControlParam*, ProtocalParam_CCIDKey*, CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
