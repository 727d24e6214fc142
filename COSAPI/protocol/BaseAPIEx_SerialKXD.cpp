/*
 * Sends a command as one frame and takes the reply as one text line, with the framing left to the
 * protocol object and the device traffic to the shared serial helpers. sendCommand runs the write
 * and the read inside exchangeInStep, while sendOutput and sendInput offer the two halves on their
 * own. readLine decides where a reply ends for receive and dropReply alike, so a discarded reply
 * is cut at the same byte as one that is kept.
 */
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"

#include "COSAPI/protocol/SerialLink.h"

BaseAPIEx_SerialKXD::BaseAPIEx_SerialKXD() {
    m_protocal = new CmdProtocal_SerialKXD();
}

BaseAPIEx_SerialKXD::~BaseAPIEx_SerialKXD() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_SerialKXD::sendOutput(void* device, const _cosDeviceContext* ctx,
                                           const CmdCryptParam* crypt, const CmdControlParam*,
                                           ProtocalParam_SerialKXD* param, const CmdSet* command) {
    return serial::writeFrame(m_protocal, device, ctx, crypt, param, command);
}

COSAPI_RET BaseAPIEx_SerialKXD::sendInput(void* device, const _cosDeviceContext* ctx,
                                          const CmdCryptParam* crypt, const CmdControlParam*,
                                          ProtocalParam_SerialKXD* param, CmdSet* reply) {
    return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Half);
}

COSAPI_RET BaseAPIEx_SerialKXD::receive(void* device, const _cosDeviceContext* ctx,
                                        const CmdCryptParam* crypt, ProtocalParam_SerialKXD* param,
                                        CmdSet* reply, protocol::ReplyFor role) {
    return serial::receiveFrame(m_protocal, device, ctx, crypt, param, reply, nullptr, readLine,
                                *this, role);
}

COSAPI_RET BaseAPIEx_SerialKXD::readLine(serial::Reader& reader, unsigned long* stored) {
    // One read per byte, at most one per byte of the buffer.
    *stored = 0;
    // The bound counts reads, not bytes: a read that succeeds but brings nothing uses up a turn
    // too, so a quiet line cannot keep the loop going for ever.
    for (unsigned long reads = 0; reads < protocol::kWorkBufferSize; ++reads) {
        unsigned long got = 0;
        const COSAPI_RET ret = reader.read(*stored, 1, &got);
        if (ret != cosret::OK) {
            return ret;
        }
        *stored += got;
        // Testing got first keeps an empty read from looking at the previous byte again, or at
        // index -1 while nothing is stored. For "OK" and a line feed, stored goes 1, 2, 3 and the
        // third read returns with the line feed counted.
        if (got == 1 && reader.data()[*stored - 1] == '\n') {
            return cosret::OK;
        }
    }
    return cosret::RECEIVE_DATA_INVALID;
}

COSAPI_RET BaseAPIEx_SerialKXD::dropReply(void* device, const _cosDeviceContext* ctx,
                                          uint64_t waitMs) {
    return serial::dropFrame(device, ctx, waitMs, readLine);
}

COSAPI_RET BaseAPIEx_SerialKXD::sendCommand(void* device, const _cosDeviceContext* ctx,
                                            const CmdCryptParam* crypt, const CmdControlParam*,
                                            ProtocalParam_SerialKXD* param, const CmdSet* command,
                                            CmdSet* reply) {
    // The read half is receive with the Exchange role; sendInput would pass Half, the role for a
    // read made outside an exchange.
    return serial::exchangeInStep(
        *this, device, ctx, [&] { return sendOutput(device, ctx, crypt, nullptr, param, command); },
        [&] { return receive(device, ctx, crypt, param, reply, protocol::ReplyFor::Exchange); }, 0);
}
