#include "COSAPI/management/DevAPI_WBFMOSFPModulePure.h"

DevAPI_WBFMOSFPModulePure::DevAPI_WBFMOSFPModulePure(BaseAPIEx_WBFKey* baseAPI,
                                                     _COSAPI_COSTYPE cosType)
    : WBFHostMatchDevAPI(baseAPI, hostRules(0x169818, 6, 6), false), m_cosType(cosType) {
    m_rawArgumentFault = cosret::ARGUMENTBAD;
}

COSAPI_RET DevAPI_WBFMOSFPModulePure::formatDevice(void* dev, const _cosDeviceContext* ctx,
                                                   unsigned char, const unsigned char*,
                                                   unsigned long) {
    return formatModule(dev, ctx);
}

COSAPI_RET DevAPI_WBFMOSFPModulePure::signWithSM2(void* dev, const _cosDeviceContext* ctx,
                                                  const unsigned char* data, unsigned long length,
                                                  unsigned char* signature,
                                                  unsigned long* signatureLength) {
    return signOnModule(dev, ctx, data, length, signature, signatureLength);
}

COSAPI_RET DevAPI_WBFMOSFPModulePure::setCommCryptKey(void* dev, const _cosDeviceContext* ctx,
                                                      const unsigned char* key,
                                                      unsigned long length) {
    return installChannelKey(dev, ctx, key, length);
}

COSAPI_RET DevAPI_WBFMOSFPModulePure::importCommCryptKey(void* dev, const _cosDeviceContext* ctx,
                                                         const unsigned char* data,
                                                         unsigned long length) {
    return importChannelKey(dev, ctx, data, length);
}
