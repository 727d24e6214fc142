/*
 * Maps the curve selector of the public interface to OpenSSL's curve number and forwards each call
 * to the matching implementation. Every entry point expands the same macro: Choose looks the
 * selector up, an unknown one ends the call, and otherwise either the Edwards or the Weierstrass
 * expression is evaluated and returned. Nothing is stored between calls, and buffers and lengths
 * go through unchecked, so argument and size rules are those of the function called. An operation
 * without an Ed25519 form has a fixed failure code in the Edwards place.
 */
#include <openssl/obj_mac.h>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"

using namespace commutil;

namespace {

// Curve types in order of their value; only Ed25519 is an Edwards curve.
constexpr int kCurveNids[] = {NID_secp256k1, NID_X9_62_prime256v1, NID_ED25519, NID_sm2};
// Follows the table, so a curve added at its end is accepted without another change; its index
// must equal the value of its EC_CURVE constant.
constexpr uint32_t kCurveCount = sizeof(kCurveNids) / sizeof(kCurveNids[0]);

// When known is false the other two fields carry no meaning, and the macro returns before reading
// them.
struct CurveChoice {
    bool known;
    bool edwards;
    int nid;
};

// Bits above the low 8 are ignored: 0x101 is masked to 1 and selects P-256, while 4 lies past the
// table and is unknown. The range check must come before the table is indexed.
CurveChoice Choose(uint32_t curveType) {
    const uint32_t type = curveType & 0xFF;
    if (type >= kCurveCount) {
        return {false, false, 0};
    }
    return {true, type == EC_CURVE_ED25519, kCurveNids[type]};
}

}  // namespace

// Each dispatcher refuses an unknown type, answers the Ed25519 rule of its
// operation, and hands every other curve to the Weierstrass function.
#define COMMUTIL_EC_DISPATCH(edwardsCall, weierstrassCall) \
    const CurveChoice choice = Choose(curveType);          \
    if (!choice.known) {                                   \
        return COMMUTIL_ARGUMENTBAD;                       \
    }                                                      \
    return choice.edwards ? (edwardsCall) : (weierstrassCall)

extern "C" CommUtilRetCode CommUtil_ec_private2public_ex(uint32_t curveType,
                                                         const unsigned char* privateKey,
                                                         size_t privateKeyLength,
                                                         unsigned char* publicKey,
                                                         size_t* publicKeyLength) {
    // The macro declares choice and returns, so it has to be the whole body of a function with a
    // parameter named curveType. Only the chosen call runs, because the two stand in a conditional
    // expression.
    COMMUTIL_EC_DISPATCH(CommUtil_Inner_ed_private2public(choice.nid, privateKey, privateKeyLength,
                                                          publicKey, publicKeyLength),
                         CommUtil_Inner_ec_private2public(choice.nid, privateKey, privateKeyLength,
                                                          publicKey, publicKeyLength));
}

extern "C" CommUtilRetCode CommUtil_ec_point2compress_ex(uint32_t curveType,
                                                         const unsigned char* point,
                                                         size_t pointLength, unsigned char* out,
                                                         size_t* outLength) {
    // Ed25519 is refused before the point or the output length is looked at, so a size query gets
    // COMMUTIL_NOT_SUPPORTED as well and *outLength stays as it was.
    COMMUTIL_EC_DISPATCH(
        COMMUTIL_NOT_SUPPORTED,
        CommUtil_Inner_ec_point2compress(choice.nid, point, pointLength, out, outLength));
}

extern "C" CommUtilRetCode CommUtil_ec_compress2point_ex(uint32_t curveType,
                                                         const unsigned char* compressed,
                                                         size_t compressedLength,
                                                         unsigned char* point,
                                                         size_t* pointLength) {
    // The 33-byte compressed form exists for the Weierstrass curves only, so Ed25519 is refused
    // here just as in the opposite direction.
    COMMUTIL_EC_DISPATCH(COMMUTIL_NOT_SUPPORTED,
                         CommUtil_Inner_ec_compress2point(choice.nid, compressed, compressedLength,
                                                          point, pointLength));
}

extern "C" CommUtilRetCode CommUtil_ec_point_add_ex(uint32_t curveType, const unsigned char* a,
                                                    size_t aLength, const unsigned char* b,
                                                    size_t bLength, unsigned char* sum,
                                                    size_t* sumLength) {
    // Both points are taken to lie on the one curve chosen; the selector applies to a, b and the
    // sum alike.
    COMMUTIL_EC_DISPATCH(
        COMMUTIL_NOT_SUPPORTED,
        CommUtil_Inner_ec_point_add(choice.nid, a, aLength, b, bLength, sum, sumLength));
}

extern "C" CommUtilRetCode CommUtil_ec_point_is_infinity_ex(uint32_t curveType,
                                                            const unsigned char* point,
                                                            size_t pointLength) {
    // The answer shares the return value with the failure codes, so a caller has to compare with 1
    // and 0 and cannot take every nonzero value for an error.
    COMMUTIL_EC_DISPATCH(COMMUTIL_NOT_SUPPORTED,
                         CommUtil_Inner_ec_point_is_infinity(choice.nid, point, pointLength));
}

extern "C" CommUtilRetCode CommUtil_ec_get_order_ex(uint32_t curveType, unsigned char* order,
                                                    size_t* orderLength) {
    // A null order is passed on as it is, which leaves the size query to the function called.
    COMMUTIL_EC_DISPATCH(COMMUTIL_NOT_SUPPORTED,
                         CommUtil_Inner_ec_get_order(choice.nid, order, orderLength));
}

extern "C" CommUtilRetCode CommUtil_ec_signature_ex(
    uint32_t curveType, const unsigned char* privateKey, size_t privateKeyLength,
    const unsigned char* publicKey, size_t publicKeyLength, const unsigned char* hash,
    size_t hashLength, unsigned char* signature, size_t* signatureLength) {
    // For Ed25519 the caller's public key is dropped and null with length 0 is passed, so a wrong
    // one goes unnoticed there, while the ECDSA path checks it against the private key. Selector 3
    // gives ECDSA on the SM2 curve, not the SM2 signature scheme of the CommUtil_sm2 functions.
    COMMUTIL_EC_DISPATCH(
        CommUtil_Inner_ed_signature(choice.nid, privateKey, privateKeyLength, nullptr, 0, hash,
                                    hashLength, signature, signatureLength),
        CommUtil_Inner_ec_signature(choice.nid, privateKey, privateKeyLength, publicKey,
                                    publicKeyLength, hash, hashLength, signature, signatureLength));
}

extern "C" CommUtilRetCode CommUtil_ec_verify_signature_ex(
    uint32_t curveType, const unsigned char* publicKey, size_t publicKeyLength,
    const unsigned char* hash, size_t hashLength, const unsigned char* signature,
    size_t signatureLength) {
    // Selector 3 is known here, but the ECDSA verifier takes only secp256k1 and P-256 and answers
    // COMMUTIL_ARGUMENTBAD.
    COMMUTIL_EC_DISPATCH(
        CommUtil_Inner_ed_verify_signature(choice.nid, publicKey, publicKeyLength, hash, hashLength,
                                           signature, signatureLength),
        CommUtil_Inner_ec_verify_signature(choice.nid, publicKey, publicKeyLength, hash, hashLength,
                                           signature, signatureLength));
}

extern "C" CommUtilRetCode CommUtil_ec_recover_public_ex(
    uint32_t curveType, uint8_t recoveryId, const unsigned char* hash, size_t hashLength,
    const unsigned char* signature, size_t signatureLength, unsigned char* publicKey,
    size_t* publicKeyLength) {
    // Ed25519 gives COMMUTIL_FAIL here, not the COMMUTIL_NOT_SUPPORTED of the point operations.
    // SM2 is forwarded and refused with COMMUTIL_ARGUMENTBAD.
    COMMUTIL_EC_DISPATCH(COMMUTIL_FAIL, CommUtil_Inner_ec_recover_public(
                                            choice.nid, recoveryId, hash, hashLength, signature,
                                            signatureLength, publicKey, publicKeyLength));
}
