/*
 * Exchanges one command with the card by writing a framed block and then polling until the
 * matching reply arrives. The framing object wraps the command, recognizes replies and unwraps
 * them, while the protocol parameter carries the sequence number that ties a reply to its command.
 * Foreign blocks, replies to other commands and busy answers each lead to another read after a
 * growing pause, until the reads run out.
 */
#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"

#include <algorithm>
#include <cstdio>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/protocol/DeviceCall.h"

namespace {

using protocol::Bytes;

// A block that is no reply; its header goes to standard output for whoever watches.
void reportForeignBlock(const Bytes& block) {
    std::printf("invalid response: ");
    // Stops at the header length, so a longer block's payload stays out of the output.
    const size_t shown = std::min<size_t>(block.size(), CmdProtocal_5813Talven::kHeaderLen);
    for (size_t i = 0; i < shown; ++i) {
        std::printf("%02x", block[i]);
    }
    std::printf("\n");
}

}  // namespace

BaseAPIEx_5813Talven::BaseAPIEx_5813Talven() {
    // Owned by this object and deleted in its destructor; with copying disabled, no second object
    // can delete it again.
    m_protocal = new CmdProtocal_5813Talven();
    // The trailing parentheses zero both buffers.
    m_cryptParam.m_key.reset(new unsigned char[kKeyBufferSize]());
    m_cryptParam.m_iv.reset(new unsigned char[kKeyBufferSize]());
}

BaseAPIEx_5813Talven::~BaseAPIEx_5813Talven() {
    delete m_protocal;
}

COSAPI_RET BaseAPIEx_5813Talven::sendCommand(void* device, const _cosDeviceContext* context,
                                             const CmdCryptParam* crypt, const CmdControlParam*,
                                             ProtocalParam_5813Talven* param, const CmdSet* command,
                                             CmdSet* reply) {
    if (m_protocal == nullptr || param == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    _deviceContext control = protocol::callControl(context);
    Bytes frame(CmdProtocal_5813Talven::kBlockSize);
    unsigned long length = frame.size();
    COSAPI_RET ret = m_protocal->wrapCmd(crypt, param, command, frame.data(), &length);
    if (ret != cosret::OK) {
        return ret;
    }
    // Cuts the block down to the length left by wrapCmd, so the write gets the frame without the
    // unused rest.
    frame.resize(length);
    control.direction = devdir::WRITE;
    DEVIO_RET io = protocol::deviceCall(device, control, &frame, nullptr, 0);
    if (io != devio::OK) {
        return io;
    }
    control.direction = devdir::BULK_READ;
    Bytes block;
    // Counts from 0, so the pauses are 1, 2, 3 milliseconds and so on. A card that stays busy for
    // all 100 reads costs 1 + 2 + ... + 99 = 4950 milliseconds of pauses, besides the reads
    // themselves.
    for (unsigned read = 0;; ++read) {
        io = protocol::deviceCall(device, control, nullptr, &block, kReplyBufferSize);
        // A failed read ends the exchange at once; polling covers only blocks that did arrive.
        if (io != devio::OK) {
            return io;
        }
        // A reply of another sequence number answers an earlier command, late or twice:
        // the card is polled on for this one's.
        if (!CmdProtocal_5813Talven::isReply(block.data(), block.size())) {
            reportForeignBlock(block);
        } else if (!CmdProtocal_5813Talven::answersAnother(block.data(), block.size(),
                                                           param->m_sequence)) {
            ret = m_protocal->unwrapCmd(crypt, param, block.data(), block.size(), reply);
            // Busy is the one result that polls on. Success and every other error end the exchange
            // here.
            if (ret != cosret::DEV_BUSY) {
                return ret;
            }
        }
        // Tested before the pause, so the last read is not followed by a useless wait.
        if (read + 1 == kMaxReads) {
            return cosret::DEV_TIMEOUT;
        }
        CommUtil_Sleep(read + 1);
    }
}

COSAPI_RET BaseAPIEx_5813Talven::sendOutput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                            const CmdControlParam*, ProtocalParam_5813Talven*,
                                            const CmdSet*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET BaseAPIEx_5813Talven::sendInput(void*, const _cosDeviceContext*, const CmdCryptParam*,
                                           const CmdControlParam*, ProtocalParam_5813Talven*,
                                           CmdSet*) {
    return cosret::NOT_SUPPORTED;
}
