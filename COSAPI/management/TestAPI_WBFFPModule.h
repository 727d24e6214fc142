/*
 * Joins the shared module self-tests to the USB transport and its packet parameters.
 */
#ifndef COSAPI_MANAGEMENT_TESTAPI_WBFFPMODULE_H
#define COSAPI_MANAGEMENT_TESTAPI_WBFFPMODULE_H

#include "COSAPI/management/ModuleTestAPI.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"

// Self-tests of a USB fingerprint module.
class TestAPI_WBFFPModule : public ModuleTestAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey> {
  public:
    explicit TestAPI_WBFFPModule(BaseAPIEx_WBFKey* baseAPI) : ModuleTestAPI(baseAPI) {}

  protected:
    // Reads the features through m_baseAPI, which must not be null by the time this is called.
    bool offersSelfCheck() const override { return featuresOfferSelfCheck(m_baseAPI->m_feature); }
};

#endif
