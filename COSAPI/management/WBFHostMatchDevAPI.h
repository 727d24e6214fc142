#ifndef COSAPI_MANAGEMENT_WBFHOSTMATCHDEVAPI_H
#define COSAPI_MANAGEMENT_WBFHOSTMATCHDEVAPI_H

#include "COSAPI/management/WBFModuleDevAPI.h"

// What the USB modules that do not match on the chip (match-on-host and capture-only)
// share: fixed slot range and touch counts, the caller's context as it is, and a
// to-loader command that always waits for its answer and returns every failure.
class WBFHostMatchDevAPI : public WBFModuleDevAPI {
  public:
    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx);

  protected:
    WBFHostMatchDevAPI(BaseAPIEx_WBFKey* baseAPI, const WBFDevInfoRules& rules,
                       bool secondLoaderForm);
};

#endif
