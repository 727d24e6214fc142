/*
 * Creates the objects of the USB modules whose images are matched on the host. The constructor
 * keeps its own copy of the sensor parameters, from which the fingerprint getter takes the
 * sensor's geometry and the device getters the enrol count. The two derived cores differ only in
 * their device API.
 */
#include "COSAPI/WBFMOHG3Cores.h"

#include "COSAPI/WBFCoreSupport.h"
#include "COSAPI/fpmodule/FPAPI_WBFMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModule.h"
#include "COSAPI/management/DevAPI_WBFMOHG3FPModulePure.h"
#include "COSAPI/management/TestAPI_WBFFPModule.h"

WBFMOHG3CoreBase::WBFMOHG3CoreBase(_COSAPI_COSTYPE type, const G3Params& params,
                                   unsigned long delay)
    : CommonCore(type),
      m_sensorName(params.sensorName != nullptr ? params.sensorName : ""),
      m_params(params),
      m_delay(delay) {
    // The copied structure still points at the caller's text; pointing it at the core's own string
    // lets the caller release that text after construction.
    m_params.sensorName = m_sensorName.c_str();
}

COSAPI_RET WBFMOHG3CoreBase::getUserBaseAPI(BaseAPIEx** out) {
    return WBFCore_MakeTransport(out, m_delay, false);
}

COSAPI_RET WBFMOHG3CoreBase::getFPAPI(FPAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> FPAPI* {
        const G3Params& p = m_params;
        // The arguments go by position, each width before its height, in the order raw, crop,
        // scaled.
        return new FPAPI_WBFMOHG3FPModule(
            transport, p.sensorName, p.sensorId, p.enrollCount, p.rawWidth, p.rawHeight,
            p.cropWidth, p.cropHeight, p.scaledWidth, p.scaledHeight, p.rotate, p.rescale, p.crop);
    });
}

COSAPI_RET WBFMOHG3CoreBase::getTestAPI(TestAPI** out) {
    return WBFCore_GetNew<TestAPI_WBFFPModule>(*this, out);
}

COSAPI_RET WBFMOHG3FPModuleCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        // The count is both least and most: an enrollCount of 12 is passed as 12, 12.
        return new DevAPI_WBFMOHG3FPModule(transport, m_cosType, m_params.enrollCount,
                                           m_params.enrollCount);
    });
}

COSAPI_RET WBFMOHG3FPModulePureCore::getDevAPI(DevAPI** out) {
    return WBFCore_Get(*this, out, [this](BaseAPIEx_WBFKey* transport) -> DevAPI* {
        // The raw-access API takes the same pair of counts but no COS type.
        return new DevAPI_WBFMOHG3FPModulePure(transport, m_params.enrollCount,
                                               m_params.enrollCount);
    });
}
