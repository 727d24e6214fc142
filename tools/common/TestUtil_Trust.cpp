/*
 * Gives a device a random channel key, and checks a device's SM2 signature over a random challenge
 * against a key built into the program. The two outcomes of signFreshChallenge are separate: OK
 * means that the device answered, and *verified holds the result of the check.
 */
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "tools/common/TestUtil.h"
#include "trftools_settings.h"

namespace trftools {

namespace {

constexpr size_t kChannelKeySize = 16;
constexpr size_t kChallengeSize = 32;
constexpr size_t kSignatureSize = 64;

constexpr uint8_t kGenuineKey[] = {TRFTOOLS_GENUINE_KEY};

}  // namespace

COSAPI_RET setFreshChannelKey(void* handle) {
    unsigned char key[kChannelKeySize];
    if (RAND_bytes(key, sizeof(key)) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    const COSAPI_RET ret = COSAPI_SetCommCryptKey(handle, nullptr, key, sizeof(key));
    // Runs before ret is examined, so the key is wiped on failure too; a compiler may drop a plain
    // memset here.
    OPENSSL_cleanse(key, sizeof(key));
    return ret;
}

// A recorded answer to an earlier challenge proves nothing, so each call draws its own.
COSAPI_RET signFreshChallenge(void* handle, uint32_t* verified) {
    uint8_t challenge[kChallengeSize];
    if (RAND_bytes(challenge, sizeof(challenge)) != 1) {
        return cosret::CRYPTO_FAIL;
    }
    uint8_t signature[kSignatureSize] = {};
    unsigned long length = sizeof(signature);
    const COSAPI_RET ret =
        COSAPI_SignWithSM2(handle, nullptr, challenge, sizeof(challenge), signature, &length);
    // *verified is not written on an early return, so read it only after OK.
    if (ret != cosret::OK) {
        return ret;
    }
    *verified = length != sizeof(signature) ? commutil::COMMUTIL_CRYPTO_FAIL
                                            : CommUtil_sm2_verify_signature_core(
                                                  kGenuineKey, sizeof(kGenuineKey), challenge,
                                                  sizeof(challenge), signature, length);
    return cosret::OK;
}

}  // namespace trftools
