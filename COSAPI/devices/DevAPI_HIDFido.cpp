/*
 * Takes a caller's frame apart, sends it and puts the reply back into the same layout. Both
 * command entries unpack their variable arguments and end in sendFrame, where FidoFraming turns
 * the first five bytes into report parameters while the payload travels as a byte stream.
 */
#include "COSAPI/devices/DevAPI_HIDFido.h"

namespace {

constexpr unsigned long kChannelIdSize = 4;
constexpr unsigned long kCommandAt = 4;

// The report parameters of one frame: its channel identifier as both prefixes and its
// command byte as the channel byte.
class FidoFraming : public ProtocalParam_HIDKey {
  public:
    // Reads bytes 0 to 4 of the frame, so the length must be checked beforehand, as sendFrame does
    // against kHeaderSize.
    explicit FidoFraming(const unsigned char* frame) {
        setPrefixes(frame, kChannelIdSize, frame, kChannelIdSize);
        m_useChannel = 1;
        m_channel = frame[kCommandAt];
    }
};

}  // namespace

DevAPI_HIDFido::DevAPI_HIDFido(BaseAPIEx_HIDKey* transport) : HIDKeyDevAPI(transport, false, 0) {}

COSAPI_RET DevAPI_HIDFido::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                                         _COSAPI_DevInfo*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_HIDFido::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    return sendFrame(dev, ctx, args.data, args.length, args.out, args.outLength);
}

COSAPI_RET DevAPI_HIDFido::sendCommandEx(void* dev, const _cosDeviceContext* ctx, unsigned int type,
                                         ...) {
    va_list list;
    va_start(list, type);
    const wbf_module::PassArgs args(list);
    va_end(list);
    // Checked before the type, so unusable arguments give BASEAPI_INVALID even with an unsupported
    // type; whichever error the check returns is replaced by this one.
    if (wbf_module::passThroughReady(m_baseAPI, args) != cosret::OK) {
        return cosret::BASEAPI_INVALID;
    }
    if (type != CMDSET_TYPE_BINSTREAM) {
        return cosret::NOT_SUPPORTED;
    }
    return sendFrame(dev, ctx, args.data, args.length, args.out, args.outLength);
}

COSAPI_RET DevAPI_HIDFido::sendFrame(void* dev, const _cosDeviceContext* ctx,
                                     const unsigned char* frame, unsigned long length,
                                     unsigned char* out, unsigned long* outLength) {
    if (frame == nullptr || outLength == nullptr || m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    if (length < kHeaderSize) {
        return cosret::ARGUMENTBAD;
    }
    FidoFraming param(frame);
    CmdSet_BinStream command;
    CmdSet_BinStream reply;
    // The payload's size comes from the length argument: a 10-byte frame sends 3 bytes, and its
    // own length field in bytes 5 and 6 is not read.
    COSAPI_RET ret = command.compose(frame + kHeaderSize, length - kHeaderSize);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    if (ret == cosret::OK) {
        ret = m_baseAPI->sendCommand(dev, ctx, nullptr, nullptr, &param, &command, &reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Identifier and command byte are taken from the request. For 17 reply bytes, the 5 copied
    // bytes are followed by 00 11 and the data, 24 bytes in all.
    protocol::Bytes rebuilt(frame, frame + kCommandAt + 1);
    protocol::appendBE16(rebuilt, static_cast<uint16_t>(reply.m_inDataLen & 0xFFFF));
    protocol::appendBytes(rebuilt, reply.m_inData.get(), reply.m_inDataLen);
    return protocol::copyOut(rebuilt, out, outLength);
}
