#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"

using namespace commutil;

namespace {

using Buffer = std::unique_ptr<unsigned char[]>;

Buffer Allocate(size_t length) {
    return Buffer(new (std::nothrow) unsigned char[length]);
}

// One PRF call whose output must fill exactly `hLength` bytes.
CommUtilRetCode CallPrf(PrfFunction prf, const unsigned char* password, int passwordLength,
                        const unsigned char* data, size_t dataLength, unsigned char* out,
                        size_t hLength) {
    size_t length = hLength;
    const CommUtilRetCode ret = prf(password, passwordLength, data, dataLength, out, &length);
    if (ret == COMMUTIL_OK && length != hLength) {
        return COMMUTIL_ARGUMENTBAD;
    }
    return ret;
}

// T_i = U_1 xor ... xor U_c, with U_1 = PRF(P, S || INT(i)) and U_j = PRF(P, U_(j-1)).
CommUtilRetCode DeriveBlock(PrfFunction prf, size_t hLength, const unsigned char* password,
                            int passwordLength, const unsigned char* blockInput,
                            size_t blockInputLength, uint32_t iterations, unsigned char* u,
                            unsigned char* next, unsigned char* t) {
    CommUtilRetCode ret =
        CallPrf(prf, password, passwordLength, blockInput, blockInputLength, u, hLength);
    if (ret != COMMUTIL_OK) {
        return ret;
    }
    std::copy(u, u + hLength, t);
    for (uint32_t j = 2; j <= iterations; ++j) {
        ret = CallPrf(prf, password, passwordLength, u, hLength, next, hLength);
        if (ret != COMMUTIL_OK) {
            return ret;
        }
        std::copy(next, next + hLength, u);
        size_t length = hLength;
        ret = CommUtil_XorData(t, hLength, u, hLength, t, &length);
        if (ret != COMMUTIL_OK) {
            return ret;
        }
    }
    return COMMUTIL_OK;
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_pbkdf2(PrfFunction prf, size_t hLength,
                                           const unsigned char* password, size_t passwordLength,
                                           const unsigned char* salt, size_t saltLength,
                                           uint32_t iterations, size_t keyBits, unsigned char* key,
                                           size_t* keyLength) {
    if (prf == nullptr || password == nullptr || key == nullptr || keyLength == nullptr ||
        hLength == 0 || passwordLength == 0 || iterations == 0 || keyBits == 0 ||
        passwordLength > INT_MAX || (salt == nullptr && saltLength != 0) ||
        saltLength > SIZE_MAX - 4) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const size_t keyBytes = keyBits / 8 + (keyBits % 8 != 0 ? 1 : 0);
    const size_t blocks = keyBytes / hLength + (keyBytes % hLength != 0 ? 1 : 0);
    if (blocks > UINT32_MAX) {
        return COMMUTIL_ARGUMENTBAD;
    }
    if (*keyLength < keyBytes) {
        *keyLength = keyBytes;
        return COMMUTIL_BUFFER_TOO_SMALL;
    }
    const Buffer blockInput = Allocate(saltLength + 4);
    const Buffer u = Allocate(hLength);
    const Buffer next = Allocate(hLength);
    const Buffer t = Allocate(hLength);
    if (blockInput == nullptr || u == nullptr || next == nullptr || t == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    std::copy(salt, salt + saltLength, blockInput.get());
    // The stream is written as far as the caller's buffer reaches.
    const size_t total = std::min(*keyLength, blocks * hLength);
    for (size_t i = 1, offset = 0; offset < total; ++i, offset += hLength) {
        for (unsigned b = 0; b < 4; ++b) {
            blockInput[saltLength + b] = static_cast<unsigned char>(i >> (8 * (3 - b)));
        }
        const CommUtilRetCode ret =
            DeriveBlock(prf, hLength, password, static_cast<int>(passwordLength), blockInput.get(),
                        saltLength + 4, iterations, u.get(), next.get(), t.get());
        if (ret != COMMUTIL_OK) {
            return ret;
        }
        std::copy(t.get(), t.get() + std::min(hLength, total - offset), key + offset);
    }
    return COMMUTIL_OK;
}
