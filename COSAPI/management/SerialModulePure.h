#ifndef COSAPI_MANAGEMENT_SERIALMODULEPURE_H
#define COSAPI_MANAGEMENT_SERIALMODULEPURE_H

#include "COSAPI/management/SerialModuleDevAPI.h"

// Raw access to a serial match-on-chip or match-on-host module: the to-loader command,
// only written, and raw commands. Only the full classes read the module's information
// or clear its firmware. A channel key that the module does not exchange is still
// installed on the host side.
class SerialModulePure : public SerialModuleDevAPI {
  public:
    COSAPI_RET getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                             _COSAPI_DevInfo*) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET clearCOS(void*, const _cosDeviceContext*, ...) override {
        return cosret::NOT_SUPPORTED;
    }

  protected:
    SerialModulePure(BaseAPIEx_SerialFPModule* baseAPI, const WBFDevInfoRules& rules,
                     SerialCommandForms forms)
        : SerialModuleDevAPI(baseAPI, rules, std::move(forms), true) {
        m_hostSideKey = true;
    }
};

#endif
