#ifndef COSAPI_COSFEATURE_FPMODULE_H
#define COSAPI_COSFEATURE_FPMODULE_H

#include <cstdint>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSAPI_Ret.h"

// What a fingerprint module can do, derived from its version field and its
// identification. The module's device API owns the record; the transport and the
// fingerprint families read it. Flags are only ever set, never cleared.
class COSFeature_FPModule {
  public:
    virtual ~COSFeature_FPModule() = default;

    // `data`: the module's 4-byte version field (product line in the low four bits of
    // byte 0, firmware level in bytes 2 and 3, high first); `info`: its 16-byte
    // identification, the last 16 bytes of the serial-number field of _COSAPI_DevInfo.
    virtual COSAPI_RET setFeatures(_COSAPI_COSTYPE type, const unsigned char* data,
                                   unsigned long dataLength, const unsigned char* info,
                                   unsigned long infoLength);

    uint8_t m_supportCommCrypt = 0;    // flag 8: accepts a channel key
    uint8_t m_supportListMatch = 0;    // flag 9: matches against a list of slots
    uint8_t m_supportSelfCheck = 0;    // flag 10: runs the device check
    uint8_t m_capability11 = 0;        // flag 11
    uint8_t m_reportState = 0;         // flag 12: sends its state unasked
    uint8_t m_supportProductID = 0;    // flag 13: reports its customer variant itself
    uint8_t m_capability14 = 0;        // flag 14
    uint32_t m_productID = 0xFFFF;     // the customer variant, a _COSAPI_PID
    uint8_t m_capabilities20[4] = {};  // flags 20 to 23, set together

  private:
    COSAPI_RET setJQ3Features(const unsigned char* data, unsigned long dataLength,
                              const unsigned char* info, unsigned long infoLength);
    COSAPI_RET setJQ3Customers(_COSAPI_COSTYPE type, const unsigned char* data,
                               unsigned long dataLength, const unsigned char* info,
                               unsigned long infoLength);
    COSAPI_RET setVexoFeatures(const unsigned char* data, unsigned long dataLength,
                               const unsigned char* info, unsigned long infoLength);
    COSAPI_RET setVexoCustomers(_COSAPI_COSTYPE type, const unsigned char* data,
                                unsigned long dataLength, const unsigned char* info,
                                unsigned long infoLength);
    COSAPI_RET setKWDFeatures(const unsigned char* data, unsigned long dataLength,
                              const unsigned char* info, unsigned long infoLength);
    COSAPI_RET isSerialCOSType(_COSAPI_COSTYPE type);

    void setBaseFlags();
    COSAPI_RET setJQ3Tail(unsigned int level);
};

#endif
