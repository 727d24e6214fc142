#ifndef COSAPI_PROTOCOL_BASEAPIEX_HIDEWALLET_H
#define COSAPI_PROTOCOL_BASEAPIEX_HIDEWALLET_H

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/CmdProtocal_HIDEWallet.h"
#include "COSAPI/protocol/ProtocalParam_HIDEWallet.h"

// The transport of the HID e-wallet: the HID key's reports and named mutex, with a
// channel byte in every command's first report (the agreed channel's, else a plain
// one that is switched once when the device refuses it), frames enciphered once a
// channel key is agreed, and its own transfer timeout on every report.
class BaseAPIEx_HIDEWallet : public BaseAPIEx_HIDKey {
  public:
    static constexpr unsigned char kPlainChannel = 0xD0;
    static constexpr unsigned char kOtherPlainChannel = 0xC0;

    BaseAPIEx_HIDEWallet();
    // Every command's m_readTrailer is replaced by `readTrailer`.
    explicit BaseAPIEx_HIDEWallet(unsigned char readTrailer);
    ~BaseAPIEx_HIDEWallet() override = default;

    // Flips the plain channel byte between D0 and C0.
    COSAPI_RET switchPalinChannelID();

    // One exchange under the device's mutex; `crypt` is m_curCryptParam (null: plain).
    COSAPI_RET sendCommand(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, const CmdControlParam* control,
                           ProtocalParam_HIDEWallet* param, const CmdSet* command, CmdSet* reply);
    COSAPI_RET sendOutput(void* device, const _cosDeviceContext* context,
                          const CmdCryptParam* crypt, const CmdControlParam* control,
                          ProtocalParam_HIDEWallet* param, const CmdSet* command);
    COSAPI_RET sendInput(void* device, const _cosDeviceContext* context, const CmdCryptParam* crypt,
                         const CmdControlParam* control, ProtocalParam_HIDEWallet* param,
                         CmdSet* reply);

    // The report layer on the channel of `crypt` (null: the plain channel).
    COSAPI_RET write_report(void* device, const _cosDeviceContext* context,
                            const CmdCryptParam* crypt, ProtocalParam_HIDEWallet* param,
                            const unsigned char* data, unsigned long length);
    COSAPI_RET read_report(void* device, const _cosDeviceContext* context,
                           const CmdCryptParam* crypt, ProtocalParam_HIDEWallet* param,
                           unsigned char* buffer, unsigned long* length);

    unsigned char m_plainChannel = kPlainChannel;
};

#endif
