/*
 * Computes and checks ECDSA signatures step by step on a Curve, which supplies the group and a
 * BN_CTX for scratch numbers. Both directions first cut the hash to the size of the group order.
 * Signing then draws nonces until r and s are both non-zero, while verification recomputes r from
 * the public key and compares. The BN_CTX is modified even through a const Curve, so one Curve
 * must not serve two threads at once.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_group_ecdsa.h"

#include <algorithm>

using namespace commutil;

namespace commutil_ec {

namespace {

// Bounds the retry loop in GroupEcdsaSign; with a 256-bit order a zero r or s is so unlikely that
// one attempt practically suffices.
constexpr int kMaxNonceTries = 64;

// The leftmost bits of the hash, as many as the order has.
Number HashToNumber(const BIGNUM* order, const unsigned char* hash, size_t hashLength) {
    const int orderBits = BN_num_bits(order);
    // With a 256-bit order a 48-byte hash is cut to 32 bytes and excess is 0; a 20-byte hash stays
    // whole, excess is -96 and no shift follows.
    const size_t used = std::min(hashLength, static_cast<size_t>((orderBits + 7) / 8));
    Number e(BN_bin2bn(hash, static_cast<int>(used), nullptr));
    const int excess = static_cast<int>(8 * used) - orderBits;
    if (e != nullptr && excess > 0 && BN_rshift(e.get(), e.get(), excess) != 1) {
        e.reset();
    }
    return e;
}

// One attempt: r = x(kG) mod n, s = k^-1 (e + r d) mod n; false on arithmetic failure.
bool TrySign(const Curve& curve, const BIGNUM* d, const BIGNUM* e, BIGNUM* r, BIGNUM* s) {
    const EC_GROUP* group = curve.group.get();
    BN_CTX* ctx = curve.numbers.get();
    const BIGNUM* n = EC_GROUP_get0_order(group);
    const Secret k(BN_secure_new());
    const Secret kInverse(BN_secure_new());
    const Point kG(EC_POINT_new(group));
    if (k == nullptr || kInverse == nullptr || kG == nullptr) {
        return false;
    }
    // Asks OpenSSL for its constant-time paths, since timing that depends on k could reveal the
    // private key.
    BN_set_flags(k.get(), BN_FLG_CONSTTIME);
    // The draw covers 0 to n-1, and 0 has no inverse, so it is drawn again.
    do {
        if (BN_priv_rand_range_ex(k.get(), n, 0, ctx) != 1) {
            return false;
        }
    } while (BN_is_zero(k.get()));
    return EC_POINT_mul(group, kG.get(), k.get(), nullptr, nullptr, ctx) == 1 &&
           EC_POINT_get_affine_coordinates(group, kG.get(), r, nullptr, ctx) == 1 &&
           BN_nnmod(r, r, n, ctx) == 1 && BN_mod_inverse(kInverse.get(), k.get(), n, ctx) &&
           BN_mod_mul(s, r, d, n, ctx) == 1 && BN_mod_add(s, s, e, n, ctx) == 1 &&
           BN_mod_mul(s, s, kInverse.get(), n, ctx) == 1;
}

}  // namespace

CommUtilRetCode GroupEcdsaSign(const Curve& curve, const BIGNUM* privateKey,
                               const unsigned char* hash, size_t hashLength, Signature* signature) {
    const Number e = HashToNumber(EC_GROUP_get0_order(curve.group.get()), hash, hashLength);
    Number r(BN_new());
    Number s(BN_new());
    signature->reset(ECDSA_SIG_new());
    if (e == nullptr || r == nullptr || s == nullptr || *signature == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    for (int attempt = 0; attempt < kMaxNonceTries; ++attempt) {
        if (!TrySign(curve, privateKey, e.get(), r.get(), s.get())) {
            return COMMUTIL_CRYPTO_FAIL;
        }
        if (!BN_is_zero(r.get()) && !BN_is_zero(s.get())) {
            // The signature takes ownership of both numbers here, hence the release calls.
            ECDSA_SIG_set0(signature->get(), r.release(), s.release());
            return COMMUTIL_OK;
        }
    }
    return COMMUTIL_CRYPTO_FAIL;
}

bool GroupEcdsaVerify(const Curve& curve, const EC_POINT* publicKey, const unsigned char* hash,
                      size_t hashLength, const ECDSA_SIG* signature) {
    const EC_GROUP* group = curve.group.get();
    BN_CTX* ctx = curve.numbers.get();
    const BIGNUM* n = EC_GROUP_get0_order(group);
    const BIGNUM* r = ECDSA_SIG_get0_r(signature);
    const BIGNUM* s = ECDSA_SIG_get0_s(signature);
    // Both values must lie below n and be non-zero; s is inverted further down.
    if (BN_is_zero(r) || BN_is_zero(s) || BN_cmp(r, n) >= 0 || BN_cmp(s, n) >= 0) {
        return false;
    }
    // x(u1 G + u2 Q) mod n must equal r, with u1 = e / s and u2 = r / s.
    const Number e = HashToNumber(n, hash, hashLength);
    const Number w(BN_new());
    const Number u1(BN_new());
    const Number u2(BN_new());
    const Number x(BN_new());
    const Point sum(EC_POINT_new(group));
    // With n = 11, s = 4, e = 5 and r = 7: w = 3, u1 = 15 mod 11 = 4, u2 = 21 mod 11 = 10. The
    // point at infinity has no x and is refused, and a failed allocation also reads as false.
    return e != nullptr && w != nullptr && u1 != nullptr && u2 != nullptr && x != nullptr &&
           sum != nullptr && BN_mod_inverse(w.get(), s, n, ctx) != nullptr &&
           BN_mod_mul(u1.get(), e.get(), w.get(), n, ctx) == 1 &&
           BN_mod_mul(u2.get(), r, w.get(), n, ctx) == 1 &&
           EC_POINT_mul(group, sum.get(), u1.get(), publicKey, u2.get(), ctx) == 1 &&
           EC_POINT_is_at_infinity(group, sum.get()) == 0 &&
           EC_POINT_get_affine_coordinates(group, sum.get(), x.get(), nullptr, ctx) == 1 &&
           BN_nnmod(x.get(), x.get(), n, ctx) == 1 && BN_cmp(x.get(), r) == 0;
}

}  // namespace commutil_ec
