/*
 * Supplies the DevAPI behaviour shared by families: closing the handle with the DeviceIo result
 * converted to a COSAPI code, and refusing fields the family does not list.
 */
#include "COSAPI/api/DevAPI.h"

#include "COSAPI/DeviceIo/DeviceIo.h"

COSAPI_RET DevAPI::uninitdevice(void* dev, const _cosDeviceContext* ctx) {
    return COSCommon_DeviceIoRetConvert(DeviceIo_DisConnect_Ex(
        static_cast<DeviceIoHandle*>(dev), const_cast<_cosDeviceContext*>(ctx)));
}

COSAPI_RET DevAPI::checkSupportedDevInfo(unsigned int flags) {
    unsigned int mask = 0;
    const COSAPI_RET ret = getSupportedDevInfo(&mask);
    if (ret != cosret::OK) {
        return ret;
    }
    // Bits outside the mask survive the AND: flags 0x5 with mask 0x4 leaves 0x1, so NOT_SUPPORTED.
    // Flags of 0 pass with any mask.
    return (flags & ~mask) != 0 ? cosret::NOT_SUPPORTED : cosret::OK;
}
