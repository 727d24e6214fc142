/*
 * Brings the module up in a fixed order, where the first failure ends the sequence and is
 * returned.
 */
#include "COSAPI/management/DevAPI_SerialMOHFPModule.h"

COSAPI_RET DevAPI_SerialMOHFPModule::initdevice(void* dev, const _cosDeviceContext* ctx,
                                                const unsigned char* name, unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // The lock is set up before calibration, the first step given the device handle.
    if ((ret = m_baseAPI->initCommunicateMutex(name, length)) != cosret::OK ||
        (ret = calibrate_communication(dev, ctx)) != cosret::OK) {
        return ret;
    }
    return attachFeatures(dev, ctx, m_cosType);
}
