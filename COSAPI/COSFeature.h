#ifndef COSAPI_COSFEATURE_H
#define COSAPI_COSFEATURE_H

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSAPI_Ret.h"

// Base of the feature records that a device family derives from what its device reports.
class COSFeature {
  public:
    virtual ~COSFeature() = 0;
    virtual COSAPI_RET setFeatures(const unsigned char*, unsigned long, const unsigned char*,
                                   unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
    virtual COSAPI_RET setFeatures(_COSAPI_COSTYPE, const unsigned char*, unsigned long,
                                   const unsigned char*, unsigned long) {
        return cosret::NOT_SUPPORTED;
    }
};

inline COSFeature::~COSFeature() = default;

#endif
