/*
 * Offers elliptic-curve point operations through a C interface: deriving a public key, compressing
 * and expanding points, adding them, testing for infinity and reading the group order. The
 * functions that produce bytes follow one path: check the arguments, let OutputFits judge the
 * output buffer, open the curve, compute, then write the result and its length. Points travel as
 * fixed-length byte strings of kPointLength or kCompressedLength, scalars as kScalarLength. Each
 * call opens its own Curve, so nothing is kept between calls.
 */
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"

using namespace commutil;
using namespace commutil_ec;

// Multiplies the curve's generator by the private scalar. Only the length of the scalar is checked
// here, not its range against the group order.
extern "C" CommUtilRetCode CommUtil_Inner_ec_private2public(int curve,
                                                            const unsigned char* privateKey,
                                                            size_t privateKeyLength,
                                                            unsigned char* publicKey,
                                                            size_t* publicKeyLength) {
    if (privateKey == nullptr || privateKeyLength != kScalarLength || publicKeyLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    // Judged before the curve is opened, so an unsuitable buffer costs no curve arithmetic; when
    // OutputFits declines, it has put the code to return in ret.
    if (!OutputFits(publicKey, publicKeyLength, kPointLength, &ret)) {
        return ret;
    }
    Curve c;
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK) {
        return ret;
    }
    // Read as a big-endian number and held in a Secret, the same owner type the nonce has in ECDSA
    // signing.
    const Secret scalar(BN_bin2bn(privateKey, kScalarLength, nullptr));
    const Point point(EC_POINT_new(c.group.get()));
    if (scalar == nullptr || point == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // The scalar sits in the generator position; the two nulls mean that no second point is added.
    if (EC_POINT_mul(c.group.get(), point.get(), scalar.get(), nullptr, nullptr, c.numbers.get()) !=
        1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return WritePoint(c, point.get(), publicKey, publicKeyLength);
}

extern "C" CommUtilRetCode CommUtil_Inner_ec_point2compress(int curve, const unsigned char* point,
                                                            size_t pointLength, unsigned char* out,
                                                            size_t* outLength) {
    if (point == nullptr || pointLength != kPointLength || outLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(out, outLength, kCompressedLength, &ret)) {
        return ret;
    }
    Curve c;
    Point decoded;
    // Short-circuit order matters: DecodePoint needs the opened curve, and ret keeps the code of
    // whichever step failed first.
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK ||
        (ret = DecodePoint(c, point, &decoded)) != COMMUTIL_OK) {
        return ret;
    }
    // The compressed form is one prefix byte, 02 for an even y and 03 for an odd one, followed by
    // x. OpenSSL returns the number of bytes written and 0 on failure, so one comparison covers
    // both an error and an unexpected size.
    if (EC_POINT_point2oct(c.group.get(), decoded.get(), POINT_CONVERSION_COMPRESSED, out,
                           kCompressedLength, c.numbers.get()) != kCompressedLength) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *outLength = kCompressedLength;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_Inner_ec_compress2point(int curve,
                                                            const unsigned char* compressed,
                                                            size_t compressedLength,
                                                            unsigned char* point,
                                                            size_t* pointLength) {
    if (compressed == nullptr || compressedLength != kCompressedLength || pointLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(point, pointLength, kPointLength, &ret)) {
        return ret;
    }
    Curve c;
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK) {
        return ret;
    }
    const Point decoded(EC_POINT_new(c.group.get()));
    if (decoded == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // Solves the curve equation for y and picks the root whose parity matches the prefix byte. An
    // x that belongs to no point on the curve makes this fail.
    if (EC_POINT_oct2point(c.group.get(), decoded.get(), compressed, compressedLength,
                           c.numbers.get()) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return WritePoint(c, decoded.get(), point, pointLength);
}

// Adds two points given in the uncompressed fixed-length form; both must decode on the same curve
// before the sum is made.
extern "C" CommUtilRetCode CommUtil_Inner_ec_point_add(int curve, const unsigned char* a,
                                                       size_t aLength, const unsigned char* b,
                                                       size_t bLength, unsigned char* sum,
                                                       size_t* sumLength) {
    if (a == nullptr || b == nullptr || aLength != kPointLength || bLength != kPointLength ||
        sumLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(sum, sumLength, kPointLength, &ret)) {
        return ret;
    }
    Curve c;
    Point first;
    Point second;
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK ||
        (ret = DecodePoint(c, a, &first)) != COMMUTIL_OK ||
        (ret = DecodePoint(c, b, &second)) != COMMUTIL_OK) {
        return ret;
    }
    const Point total(EC_POINT_new(c.group.get()));
    if (total == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // Equal inputs are fine, as OpenSSL then doubles the point. Adding a point to its negative
    // gives infinity, which has no affine coordinates, so that case is left to WritePoint.
    if (EC_POINT_add(c.group.get(), total.get(), first.get(), second.get(), c.numbers.get()) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    return WritePoint(c, total.get(), sum, sumLength);
}

// The answer shares the return value with the error codes: 1 for infinity and 0 for another point,
// while a bad argument, curve or encoding returns its own code earlier.
extern "C" CommUtilRetCode CommUtil_Inner_ec_point_is_infinity(int curve,
                                                               const unsigned char* point,
                                                               size_t pointLength) {
    if (point == nullptr || pointLength != kPointLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Curve c;
    Point decoded;
    CommUtilRetCode ret = COMMUTIL_OK;
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK ||
        (ret = DecodePoint(c, point, &decoded)) != COMMUTIL_OK) {
        return ret;
    }
    return EC_POINT_is_at_infinity(c.group.get(), decoded.get()) == 1 ? 1 : 0;
}

extern "C" CommUtilRetCode CommUtil_Inner_ec_get_order(int curve, unsigned char* order,
                                                       size_t* orderLength) {
    if (orderLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    CommUtilRetCode ret = COMMUTIL_OK;
    if (!OutputFits(order, orderLength, kScalarLength, &ret)) {
        return ret;
    }
    Curve c;
    if ((ret = OpenCurve(curve, &c)) != COMMUTIL_OK) {
        return ret;
    }
    // Pads on the left with zeros to the fixed length, big-endian, and gives a negative result if
    // the number is too long. The order belongs to the group and must not be freed here.
    if (BN_bn2binpad(EC_GROUP_get0_order(c.group.get()), order, kScalarLength) < 0) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *orderLength = kScalarLength;
    return COMMUTIL_OK;
}
