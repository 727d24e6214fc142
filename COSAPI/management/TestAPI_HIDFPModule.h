/*
 * Joins the shared module self-tests to the HID transport and its packet parameters.
 */
#ifndef COSAPI_MANAGEMENT_TESTAPI_HIDFPMODULE_H
#define COSAPI_MANAGEMENT_TESTAPI_HIDFPMODULE_H

#include "COSAPI/management/ModuleTestAPI.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"

// Self-tests of a HID fingerprint module.
class TestAPI_HIDFPModule : public ModuleTestAPI<BaseAPIEx_HIDKey, ProtocalParam_HIDKey> {
  public:
    explicit TestAPI_HIDFPModule(BaseAPIEx_HIDKey* baseAPI) : ModuleTestAPI(baseAPI) {}

  protected:
    // m_baseAPI is dereferenced here, so a caller must have ruled out null first.
    bool offersSelfCheck() const override { return featuresOfferSelfCheck(m_baseAPI->m_feature); }
};

#endif
