#ifndef COSAPI_MANAGEMENT_RAWMODULEACCESS_H
#define COSAPI_MANAGEMENT_RAWMODULEACCESS_H

#include "COSAPI/api/DevAPI.h"

// The raw-access classes of the module families whose raw access is raw commands alone,
// over `Base` (a ModuleDevAPI): no device information, no firmware clear, no switch to
// the loader.
template <class Base>
class RawModuleAccess : public Base {
  public:
    using ModuleBase = Base;

    COSAPI_RET getDeviceInfo(void*, const _cosDeviceContext*, unsigned int,
                             _COSAPI_DevInfo*) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET clearCOS(void*, const _cosDeviceContext*, ...) override {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET toLoader(void*, const _cosDeviceContext*, ...) override {
        return cosret::NOT_SUPPORTED;
    }

  protected:
    using Base::Base;
};

#endif
