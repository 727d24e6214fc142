/*
 * Runs card power and APDU commands as single request and reply rounds over the HID key transport.
 * Each supported operation asks `readiness` first, then checks its own pointers where it has any,
 * then calls `exchange`, which builds the command, sends it under the transport's current channel
 * parameter, maps the status word and copies the data out. Resets are refused without any traffic.
 */
#include "COSAPI/devices/ReaderAPI_HIDMultiCard.h"

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"

ReaderAPI_HIDMultiCard::ReaderAPI_HIDMultiCard(BaseAPIEx_HIDKey* transport)
    : m_transport(transport), m_parser(new RecvParser_SKF()) {}

ReaderAPI_HIDMultiCard::~ReaderAPI_HIDMultiCard() = default;

COSAPI_RET ReaderAPI_HIDMultiCard::readiness() const {
    return cosret::checkObjects(m_transport, m_parser);
}

COSAPI_RET ReaderAPI_HIDMultiCard::exchange(void* dev, const _cosDeviceContext* ctx,
                                            unsigned char command, unsigned long slot,
                                            const unsigned char* data, unsigned long dataLength,
                                            unsigned char* out, unsigned long* length) {
    CmdSet_Reader request;
    CmdSet_Reader reply;
    ProtocalParam_HIDKey param;
    // Only the low byte of `slot` is sent, so 0x101 addresses the same slot as 1.
    COSAPI_RET ret =
        request.compose(command, static_cast<unsigned char>(slot & 0xFF), 0, data, dataLength);
    // A null `length` marks a command whose reply data nobody wants, as in powerOff; resetInData
    // is then skipped.
    if (ret == cosret::OK && length != nullptr) {
        ret = reply.resetInData();
    }
    if (ret == cosret::OK) {
        ret = m_transport->sendCommand(dev, ctx, m_transport->m_curCryptParam, nullptr, &param,
                                       &request, &reply);
    }
    // The status word is mapped before any data is taken, so a refused command leaves `out` and
    // `length` as they were.
    if (ret == cosret::OK) {
        ret = RecvParser_SKF::receiveData2COSRet(reply.m_sw);
    }
    if (ret != cosret::OK || length == nullptr) {
        return ret;
    }
    KeyReply answer;
    takeKeyReply(reply, reply.m_sw, &answer);
    // By now the command has run. Asking for the length with a null `out` therefore executes an
    // APDU on the card, and the call that fetches the data executes it again.
    return protocol::copyOut(answer.data, out, length);
}

COSAPI_RET ReaderAPI_HIDMultiCard::powerOn(void* dev, const _cosDeviceContext* ctx,
                                           unsigned long slot, unsigned char* atr,
                                           unsigned long* atrLength) {
    const COSAPI_RET ready = readiness();
    if (ready != cosret::OK) {
        return ready;
    }
    if (atrLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return exchange(dev, ctx, kPowerOn, slot, nullptr, 0, atr, atrLength);
}

COSAPI_RET ReaderAPI_HIDMultiCard::powerOff(void* dev, const _cosDeviceContext* ctx,
                                            unsigned long slot) {
    const COSAPI_RET ready = readiness();
    if (ready != cosret::OK) {
        return ready;
    }
    return exchange(dev, ctx, kPowerOff, slot, nullptr, 0, nullptr, nullptr);
}

COSAPI_RET ReaderAPI_HIDMultiCard::sendAPDU(void* dev, const _cosDeviceContext* ctx,
                                            unsigned long slot, const unsigned char* apdu,
                                            unsigned long apduLength, unsigned char* reply,
                                            unsigned long* replyLength) {
    const COSAPI_RET ready = readiness();
    if (ready != cosret::OK) {
        return ready;
    }
    // `reply` may be null, but `replyLength` may not: `exchange` would take a null length to mean
    // that no data is wanted and drop the response.
    if (apdu == nullptr || replyLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return exchange(dev, ctx, kSendAPDU, slot, apdu, apduLength, reply, replyLength);
}

COSAPI_RET ReaderAPI_HIDMultiCard::warmReset(void*, const _cosDeviceContext*, unsigned long,
                                             unsigned char*, unsigned long*) {
    return cosret::NOT_SUPPORTED;
}

COSAPI_RET ReaderAPI_HIDMultiCard::coldReset(void*, const _cosDeviceContext*, unsigned long,
                                             unsigned char*, unsigned long*) {
    return cosret::NOT_SUPPORTED;
}
