#ifndef COSAPI_DEVICES_HIDKEYDEVAPI_H
#define COSAPI_DEVICES_HIDKEYDEVAPI_H

#include <cstdarg>
#include <memory>

#include "COSAPI/api/DevAPI.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

// What the device interfaces of the keys on the HID report transport share: the
// transport's lock set up on connecting, APDUs sent in plain with their status word
// mapped, and the raw pass-through of a caller's bytes.
class HIDKeyDevAPI : public DevAPI {
  public:
    ~HIDKeyDevAPI() override = default;
    HIDKeyDevAPI(const HIDKeyDevAPI&) = delete;
    HIDKeyDevAPI& operator=(const HIDKeyDevAPI&) = delete;

    // The fields the class was made with.
    COSAPI_RET getSupportedDevInfo(unsigned int* mask) override;
    COSAPI_RET initdevice(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                          unsigned long length) override;

  protected:
    static constexpr unsigned long kSerialReplyLe = 0x19;
    static constexpr unsigned long kSerialAt = 9;
    static constexpr unsigned long kSerialSize = 8;

    // `withParser`: the class maps status words and so keeps a reply parser. `infoMask`:
    // the information fields it fills.
    HIDKeyDevAPI(BaseAPIEx_HIDKey* transport, bool withParser, unsigned int infoMask);

    // Transport, then reply parser, present.
    COSAPI_RET memberCheck() const;
    // The guards of getDeviceInfo: members, a block to fill, and only supported fields.
    COSAPI_RET infoCheck(unsigned int flags, const _COSAPI_DevInfo* info);

    // `apdu` through a `Set` request and reply (the reply emptied first) with a framing
    // parameter of `Param`, in plain; the status word mapped.
    template <class Set, class Param>
    COSAPI_RET plainApdu(void* dev, const _cosDeviceContext* ctx, KeyApdu apdu, KeyReply* reply) {
        KeyReply local;
        KeyReply* answer = reply != nullptr ? reply : &local;
        apdu.readsData = true;
        const COSAPI_RET ret = keyExchange<Set, Param>(m_baseAPI, dev, ctx, nullptr, apdu, answer);
        return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(answer->sw);
    }

    // 80 30 with Le 0x19 as a `Set`, whose reply carries the serial number's 8 bytes from
    // kSerialAt; a reply too short to hold them is `shortReply`.
    template <class Set, class Param>
    COSAPI_RET readSerial(void* dev, const _cosDeviceContext* ctx, COSAPI_RET shortReply,
                          KeyReply* reply) {
        KeyApdu apdu = KeyApdu::expect(0x80, 0x30, 0x00, true);
        apdu.le = kSerialReplyLe;
        const COSAPI_RET ret = plainApdu<Set, Param>(dev, ctx, apdu, reply);
        if (ret == cosret::OK && reply->data.size() < kSerialAt + kSerialSize) {
            return shortReply;
        }
        return ret;
    }

    // The caller's bytes (the variable arguments of sendCommand) as a byte stream with a
    // framing parameter of `Param`; the reply as it came, whatever its status.
    template <class Param>
    COSAPI_RET rawCommand(void* dev, const _cosDeviceContext* ctx, va_list list) {
        return wbf_module::passThroughStream<Param>(m_baseAPI, dev, ctx, list);
    }

    BaseAPIEx_HIDKey* m_baseAPI;
    std::unique_ptr<RecvParser_SKF> m_parser;

  private:
    unsigned int m_infoMask;
};

#endif
