/*
 * Adds what two serial modules need beyond the shared getters: a low-power setting on the
 * transport, and a flag byte for the fingerprint API.
 */
#include "COSAPI/SerialModuleCores.h"

#include "COSAPI/SerialModuleCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_SerialMOHFPModule.h"
#include "COSAPI/management/DevAPI_SerialMOHFPModule.h"

COSAPI_RET SerialMOCAdvFPModuleCore::getUserBaseAPI(BaseAPIEx** out) {
    // The qualified call runs the inherited getter; an unqualified one would call this override
    // again without end.
    const COSAPI_RET ret = SerialModuleCoreOf::getUserBaseAPI(out);
    if (ret == cosret::OK) {
        // Only after OK is there a new transport to set up.
        static_cast<BaseAPIEx_SerialFPModule*>(*out)->setLowPowerPrefix(m_lowPower);
    }
    return ret;
}

COSAPI_RET SerialMOHFPModuleCore::getFPAPI(FPAPI** out) {
    return getOver(out, [this](BaseAPIEx_SerialFPModule* transport) -> FPAPI* {
        return new FPAPI_SerialMOHFPModule(transport, m_flag);
    });
}

COSAPI_RET SerialMOHFPModuleCore::getDevAPI(DevAPI** out) {
    return getOver(out, [this](BaseAPIEx_SerialFPModule* transport) -> DevAPI* {
        return new DevAPI_SerialMOHFPModule(transport, m_cosType);
    });
}
