/*
 * Brings a module into use in two stages: setUp first, then authenticate, which installs a random
 * channel key and checks the module's signature over a random challenge. The first step that fails
 * ends initdevice with its code, so OK means that the signature verified.
 */
#include "COSAPI/management/DevAPI_WBFMOSFPModule.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "COSAPI/management/WBFFamilySignature.h"

namespace {

constexpr int kChannelKeySize = 16;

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
    // RAND_bytes reports failure as 0 or -1, so only 1 means that the key is filled.
    if (RAND_bytes(key, sizeof(key)) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    COSAPI_RET ret = setCommCryptKey(dev, ctx, key, sizeof(key));
    // The key is wiped before the result is looked at, so that the failure return below does not
    // leave it on the stack.
    OPENSSL_cleanse(key, sizeof(key));
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned char challenge[wbf_family::kChallengeSize];
    if ((ret = wbf_family::drawChallenge(challenge)) != cosret::OK) {
        return ret;
    }
    unsigned char signature[wbf_family::kSignatureSize];
    unsigned long signatureLength = sizeof(signature);
    ret = signWithSM2(dev, ctx, challenge, sizeof(challenge), signature, &signatureLength);
    if (ret != cosret::OK) {
        return ret;
    }
    // A signature that does not verify gives the same CRYPTO_FAIL as a failed RAND_bytes, but by
    // then the channel key has already been set.
    return wbf_family::signedByFamily(challenge, signature, signatureLength) ? cosret::OK
                                                                             : cosret::CRYPTO_FAIL;
}
