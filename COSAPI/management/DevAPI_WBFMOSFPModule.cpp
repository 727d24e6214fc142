#include "COSAPI/management/DevAPI_WBFMOSFPModule.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"

namespace {

constexpr int kChannelKeySize = 16;
constexpr int kChallengeSize = 32;
constexpr unsigned long kSignatureSize = 64;

}  // namespace

DevAPI_WBFMOSFPModule::DevAPI_WBFMOSFPModule(BaseAPIEx_WBFKey* baseAPI, _COSAPI_COSTYPE cosType)
    : DevAPI_WBFMOSFPModulePure(baseAPI, cosType) {}

COSAPI_RET DevAPI_WBFMOSFPModule::initdevice(void* dev, const _cosDeviceContext* ctx,
                                             const unsigned char* name, unsigned long length) {
    COSAPI_RET ret = setUp(dev, ctx, name, length, m_cosType);
    if (ret != cosret::OK) {
        return ret;
    }
    return authenticate(dev, ctx);
}

COSAPI_RET DevAPI_WBFMOSFPModule::authenticate(void* dev, const _cosDeviceContext* ctx) {
    unsigned char key[kChannelKeySize];
    if (RAND_bytes(key, sizeof(key)) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    COSAPI_RET ret = setCommCryptKey(dev, ctx, key, sizeof(key));
    OPENSSL_cleanse(key, sizeof(key));
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned char challenge[kChallengeSize];
    if (RAND_bytes(challenge, sizeof(challenge)) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    unsigned char signature[kSignatureSize];
    unsigned long signatureLength = sizeof(signature);
    ret = signWithSM2(dev, ctx, challenge, sizeof(challenge), signature, &signatureLength);
    if (ret != cosret::OK) {
        return ret;
    }
    // The challenge is signed as it is: no hashing, no signer identity.
    if (CommUtil_sm2_verify_signature_core(wbf_family::kSM2PublicKey,
                                           sizeof(wbf_family::kSM2PublicKey), challenge,
                                           sizeof(challenge), signature, signatureLength) != 0) {
        return cosret::CRYPTO_FAIL;
    }
    return cosret::OK;
}
