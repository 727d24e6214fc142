/*
 * Draws the random challenge and checks the module's signature over it with the family's SM2
 * public key.
 */
#include "COSAPI/management/WBFFamilySignature.h"

#include <openssl/rand.h>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"

namespace wbf_family {

COSAPI_RET drawChallenge(unsigned char (&challenge)[kChallengeSize]) {
    // RAND_bytes returns 1 only on success; after any other result the challenge must not be used.
    return RAND_bytes(challenge, sizeof(challenge)) == 1 ? cosret::OK : cosret::CRYPTO_FAIL;
}

bool signedByFamily(const unsigned char (&challenge)[kChallengeSize],
                    const unsigned char* signature, size_t length) {
    // A null signature or any length but 64 fails here, before the verifier runs.
    return signature != nullptr && length == kSignatureSize &&
           CommUtil_sm2_verify_signature_core(kSM2PublicKey, sizeof(kSM2PublicKey), challenge,
                                              sizeof(challenge), signature,
                                              length) == commutil::COMMUTIL_OK;
}

}  // namespace wbf_family
