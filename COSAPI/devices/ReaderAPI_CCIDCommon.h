#ifndef COSAPI_DEVICES_READERAPI_CCIDCOMMON_H
#define COSAPI_DEVICES_READERAPI_CCIDCOMMON_H

#include <cstdint>

#include "COSAPI/api/ReaderAPI.h"
#include "COSAPI/protocol/BaseAPIEx_CCIDKey.h"

// A plain smart-card reader: the card's APDUs go through the device interface, so this
// interface only resets the reader, through a control request of the I/O layer.
class ReaderAPI_CCIDCommon : public ReaderAPI {
  public:
    // Operations of the I/O layer's control block that reset the reader.
    static constexpr uint32_t kOperationWarmReset = 6;
    static constexpr uint32_t kOperationColdReset = 7;

    explicit ReaderAPI_CCIDCommon(BaseAPIEx_CCIDKey* transport) : m_transport(transport) {}

    COSAPI_RET powerOn(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                       unsigned char* atr, unsigned long* atrLength) override;
    COSAPI_RET powerOff(void* dev, const _cosDeviceContext* ctx, unsigned long slot) override;
    COSAPI_RET sendAPDU(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                        const unsigned char* apdu, unsigned long apduLength, unsigned char* reply,
                        unsigned long* replyLength) override;
    // The reader has one slot, so `slot` is not read. `atr` receives the answer to reset;
    // `atrLength` holds its capacity on entry and the answer's length on return.
    COSAPI_RET warmReset(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                         unsigned char* atr, unsigned long* atrLength) override;
    COSAPI_RET coldReset(void* dev, const _cosDeviceContext* ctx, unsigned long slot,
                         unsigned char* atr, unsigned long* atrLength) override;

  private:
    COSAPI_RET reset(void* dev, const _cosDeviceContext* ctx, uint32_t operation,
                     unsigned char* atr, unsigned long* atrLength);

    BaseAPIEx_CCIDKey* m_transport;
};

#endif
