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

    static WBFDevInfoRules hostRules(unsigned int supported, uint32_t maxEnrollCount,
                                     uint32_t minEnrollCount);

    // The connection set-up of the full classes: identity into the feature table, the
    // table lent to the transport, the channel IV stored; the channel stays plain.
    COSAPI_RET setUp(void* dev, const _cosDeviceContext* ctx, const unsigned char* name,
                     unsigned long length, _COSAPI_COSTYPE type);
};

#endif
