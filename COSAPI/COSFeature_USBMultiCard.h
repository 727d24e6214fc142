#ifndef COSAPI_COSFEATURE_USBMULTICARD_H
#define COSAPI_COSFEATURE_USBMULTICARD_H

#include <cstdint>

#include "COSAPI/COSFeature.h"

// Feature record of the multi-card reader family.
class COSFeature_USBMultiCard : public COSFeature {
  public:
    COSFeature_USBMultiCard();
    using COSFeature::setFeatures;
    // Accepts a version field of more than 3 bytes; the record keeps nothing of it.
    COSAPI_RET setFeatures(const unsigned char* data, unsigned long dataLength,
                           const unsigned char* info, unsigned long infoLength) override;

    uint8_t m_hostLittleEndian;
    uint8_t m_reserved = 0;
};

#endif
