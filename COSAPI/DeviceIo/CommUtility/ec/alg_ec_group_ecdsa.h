#ifndef COSAPI_DEVICEIO_COMMUTILITY_EC_ALG_EC_GROUP_ECDSA_H
#define COSAPI_DEVICEIO_COMMUTILITY_EC_ALG_EC_GROUP_ECDSA_H

#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"

// ECDSA computed on the library's group arithmetic, for the SM2 curve: the
// library keeps keys on that curve for SM2 signatures and offers no ECDSA there.
namespace commutil_ec {

CommUtilRetCode GroupEcdsaSign(const Curve& curve, const BIGNUM* privateKey,
                               const unsigned char* hash, size_t hashLength, Signature* signature);
bool GroupEcdsaVerify(const Curve& curve, const EC_POINT* publicKey, const unsigned char* hash,
                      size_t hashLength, const ECDSA_SIG* signature);

}  // namespace commutil_ec

#endif
