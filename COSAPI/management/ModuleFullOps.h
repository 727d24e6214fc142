#ifndef COSAPI_MANAGEMENT_MODULEFULLOPS_H
#define COSAPI_MANAGEMENT_MODULEFULLOPS_H

#include <cstdarg>

#include "COSAPI/management/WBFChannelOps.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

// The full classes over a raw-access class `Pure` (a RawModuleAccess) that offers raw
// commands alone: the device information back, one format, one to-loader form, and the
// channel-key and signing operations. Every command runs on the caller's context.
template <class Pure>
class ModuleFullOps : public WBFChannelOps<Pure> {
  public:
    COSAPI_RET getDeviceInfo(void* dev, const _cosDeviceContext* ctx, unsigned int flags,
                             _COSAPI_DevInfo* info) override {
        return Pure::ModuleBase::getDeviceInfo(dev, ctx, flags, info);
    }
    // Type and data are not sent: the module has one format.
    COSAPI_RET formatDevice(void* dev, const _cosDeviceContext* ctx, unsigned char,
                            const unsigned char*, unsigned long) override {
        return this->formatModule(dev, ctx);
    }
    // Further arguments: two unsigned long values (ignored), the form (1 only).
    COSAPI_RET toLoader(void* dev, const _cosDeviceContext* ctx, ...) override {
        va_list args;
        va_start(args, ctx);
        const wbf_module::LoaderArgs loader(args);
        va_end(args);
        return this->toLoaderForm(dev, ctx, loader.form);
    }

    COSAPI_RET fpModuleToLoader(void* dev, const _cosDeviceContext* ctx) {
        return this->switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
    }

  protected:
    template <class Transport>
    ModuleFullOps(Transport* baseAPI, unsigned int supported, _COSAPI_COSTYPE cosType)
        : WBFChannelOps<Pure>(baseAPI, callerContextRules(supported)), m_cosType(cosType) {}

    _COSAPI_COSTYPE m_cosType;

  private:
    static WBFDevInfoRules callerContextRules(unsigned int supported) {
        WBFDevInfoRules rules;
        rules.supported = supported;
        rules.ownTimeout = false;
        return rules;
    }
};

#endif
