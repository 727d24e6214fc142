/*
 * Builds the multi-card reader's feature record: construction fixes the host byte order, and the
 * version field is checked for pointer and length alone.
 */
#include "COSAPI/COSFeature_USBMultiCard.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

COSFeature_USBMultiCard::COSFeature_USBMultiCard()
    : m_hostLittleEndian(static_cast<uint8_t>(CommUtil_IsLittleEndian())) {}

COSAPI_RET COSFeature_USBMultiCard::setFeatures(const unsigned char* data, unsigned long dataLength,
                                                const unsigned char*, unsigned long) {
    return data != nullptr && dataLength > 3 ? cosret::OK : cosret::ARGUMENTBAD;
}
