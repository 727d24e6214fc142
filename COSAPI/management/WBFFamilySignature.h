#ifndef COSAPI_MANAGEMENT_WBFFAMILYSIGNATURE_H
#define COSAPI_MANAGEMENT_WBFFAMILYSIGNATURE_H

#include <cstddef>

#include "COSAPI/COSAPI_Ret.h"

// How the host learns that a module of the USB family holds the family's private key: it
// draws a challenge of its own, the module signs it (0xB4), and the signature must verify
// under the family's public key.
namespace wbf_family {

inline constexpr size_t kChallengeSize = 32;
inline constexpr size_t kSignatureSize = 64;

// A challenge from the operating system's randomness; CRYPTO_FAIL when it has none.
COSAPI_RET drawChallenge(unsigned char (&challenge)[kChallengeSize]);

// Whether `signature` is the family key's over `challenge`. The module signs the challenge
// as it is: no hashing, no signer identity.
bool signedByFamily(const unsigned char (&challenge)[kChallengeSize],
                    const unsigned char* signature, size_t length);

}  // namespace wbf_family

#endif
