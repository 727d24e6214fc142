#ifndef COSAPI_DEVICES_READERAPI_HIDMULTICARD_H
#define COSAPI_DEVICES_READERAPI_HIDMULTICARD_H

#include <memory>

#include "COSAPI/api/ReaderAPI.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/CmdSet_Reader.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

// The card slots of the multi-card reader behind the HID key transport: a card is
// powered on and off and takes APDUs; the reader offers no resets.
class ReaderAPI_HIDMultiCard : public ReaderAPI {
  public:
    static constexpr unsigned char kPowerOn = 0x20;
    static constexpr unsigned char kSendAPDU = 0x22;
    static constexpr unsigned char kPowerOff = 0x24;

    explicit ReaderAPI_HIDMultiCard(BaseAPIEx_HIDKey* transport);
    ~ReaderAPI_HIDMultiCard() override;
    ReaderAPI_HIDMultiCard(const ReaderAPI_HIDMultiCard&) = delete;
    ReaderAPI_HIDMultiCard& operator=(const ReaderAPI_HIDMultiCard&) = delete;

    // `atr` receives the card's answer to reset; null asks for its length.
    COSAPI_RET powerOn(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                       unsigned char* atr, unsigned long* atrLength) override;
    COSAPI_RET powerOff(void* dev, const _cosDeviceContext* ctx, unsigned long slot) override;
    // `reply` receives the card's response without its status word; null asks for its length.
    COSAPI_RET sendAPDU(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                        const unsigned char* apdu, unsigned long apduLength, unsigned char* reply,
                        unsigned long* replyLength) override;
    COSAPI_RET warmReset(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                         unsigned char* atr, unsigned long* atrLength) override;
    COSAPI_RET coldReset(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                         unsigned char* atr, unsigned long* atrLength) override;

  private:
    // A missing transport or reply parser, as every operation reports it first.
    COSAPI_RET readiness() const;
    // One reader command for `slot`; the reply's data go to `out` when `length` is given.
    COSAPI_RET exchange(void* dev, const _cosDeviceContext* ctx, unsigned char command,
                        unsigned long slot, const unsigned char* data, unsigned long dataLength,
                        unsigned char* out, unsigned long* length);

    BaseAPIEx_HIDKey* m_transport;
    std::unique_ptr<RecvParser_SKF> m_parser;
};

#endif
