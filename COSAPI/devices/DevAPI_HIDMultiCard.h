#ifndef COSAPI_DEVICES_DEVAPI_HIDMULTICARD_H
#define COSAPI_DEVICES_DEVAPI_HIDMULTICARD_H

#include <memory>

#include "COSAPI/COSFeature_USBMultiCard.h"
#include "COSAPI/devices/HIDKeyDevAPI.h"

// Device interface of the HID multi-card reader. The reader has no COS version to
// read: it is reported as zero without a command.
class DevAPI_HIDMultiCard : public HIDKeyDevAPI {
  public:
    explicit DevAPI_HIDMultiCard(BaseAPIEx_HIDKey* transport);
    ~DevAPI_HIDMultiCard() override = default;

    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override;

  private:
    std::unique_ptr<COSFeature_USBMultiCard> m_feature;
};

#endif
