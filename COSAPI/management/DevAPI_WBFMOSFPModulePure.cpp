/*
 * Fixes the enrolment count at 6 for both limits and sends formatting to the shared formatModule,
 * without the type and data.
 */
#include "COSAPI/management/DevAPI_WBFMOSFPModulePure.h"

DevAPI_WBFMOSFPModulePure::DevAPI_WBFMOSFPModulePure(BaseAPIEx_WBFKey* baseAPI,
                                                     _COSAPI_COSTYPE cosType)
    : WBFChannelOps(baseAPI, hostRules(0x169818, 6, 6), false), m_cosType(cosType) {
    // An inherited member cannot be named in the initialiser list, so it is assigned once the base
    // is built.
    m_rawArgumentFault = cosret::ARGUMENTBAD;
}

COSAPI_RET DevAPI_WBFMOSFPModulePure::formatDevice(void* dev, const _cosDeviceContext* ctx,
                                                   unsigned char, const unsigned char*,
                                                   unsigned long) {
    return formatModule(dev, ctx);
}
