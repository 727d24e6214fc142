/*
 * Encrypts and decrypts with SM2, translating between the DER record OpenSSL works with and the
 * raw layout callers exchange, C1x || C1y || C3 || C2. Encryption goes from OpenSSL's DER through
 * a decoded record to raw bytes; decryption rebuilds a record from the raw bytes, encodes it and
 * hands it to OpenSSL. Every raw field but C2 has a fixed length, so offsets alone separate them
 * and the length of C2 is whatever remains.
 */
#include <algorithm>
#include <climits>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceIo/CommUtility/ec/SM2_Inner_Ciphertext.h"
#include "COSAPI/DeviceIo/CommUtility/ec/alg_ec_common.h"

using namespace commutil;
using namespace commutil_ec;

namespace {

using Ciphertext = commutil_crypto::Owned<SM2_Inner_Ciphertext, SM2_Inner_Ciphertext_free>;

constexpr size_t kHashLength = 32;  // C3, an SM3 value
// Bytes a ciphertext has beyond its plaintext, as C2 is as long as the plaintext. With 32-byte
// coordinates this is 64 + 32 = 96, so 10 plain bytes become 106.
constexpr size_t kOverhead = kPointLength + kHashLength;

// Calls OpenSSL twice: once without a buffer to learn an upper bound for the size, then to
// encrypt.
CommUtilRetCode EncryptToDer(const Key& key, const unsigned char* plain, size_t plainLength,
                             std::vector<unsigned char>* der) {
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    size_t length = 0;
    if (context == nullptr || EVP_PKEY_encrypt_init(context.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    if (EVP_PKEY_encrypt(context.get(), nullptr, &length, plain, plainLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    der->resize(length);
    if (EVP_PKEY_encrypt(context.get(), der->data(), &length, plain, plainLength) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    // The bound can exceed the real size, because DER integers vary in length with their leading
    // bits. Trimming keeps stray bytes off the end of the record.
    der->resize(length);
    return COMMUTIL_OK;
}

// C1x || C1y || C3 || C2 of a decoded record; false when a member does not fit.
bool WriteRaw(const SM2_Inner_Ciphertext& record, unsigned char* out) {
    // The hash length is tested first, since a different one would shift C2. Coordinates are
    // padded on the left, so one that needs only 31 bytes gets a leading zero and the following
    // offsets still hold.
    if (record.C3->length != static_cast<int>(kHashLength) ||
        BN_bn2binpad(record.C1x, out, kScalarLength) < 0 ||
        BN_bn2binpad(record.C1y, out + kScalarLength, kScalarLength) < 0) {
        return false;
    }
    std::copy(record.C3->data, record.C3->data + kHashLength, out + kPointLength);
    std::copy(record.C2->data, record.C2->data + record.C2->length, out + kOverhead);
    return true;
}

// Reverses WriteRaw and encodes the result. The caller must ensure cipherLength >= kOverhead, or
// the unsigned subtraction would wrap to a huge value.
CommUtilRetCode RawToRecordDer(const unsigned char* cipher, size_t cipherLength,
                               std::vector<unsigned char>* der) {
    const Ciphertext record(SM2_Inner_Ciphertext_new());
    // ASN1_OCTET_STRING_set takes its length as an int, hence the INT_MAX bound before the cast;
    // exceeding it is reported with the same code as an allocation failure.
    if (record == nullptr || cipherLength - kOverhead > static_cast<size_t>(INT_MAX) ||
        BN_bin2bn(cipher, kScalarLength, record->C1x) == nullptr ||
        BN_bin2bn(cipher + kScalarLength, kScalarLength, record->C1y) == nullptr ||
        ASN1_OCTET_STRING_set(record->C3, cipher + kPointLength, kHashLength) != 1 ||
        ASN1_OCTET_STRING_set(record->C2, cipher + kOverhead,
                              static_cast<int>(cipherLength - kOverhead)) != 1) {
        return COMMUTIL_HOST_MEMORY;
    }
    const int length = i2d_SM2_Inner_Ciphertext(record.get(), nullptr);
    if (length <= 0) {
        return COMMUTIL_HOST_MEMORY;
    }
    der->resize(static_cast<size_t>(length));
    // i2d advances the pointer it is given past the bytes written, so it gets a copy.
    unsigned char* cursor = der->data();
    return i2d_SM2_Inner_Ciphertext(record.get(), &cursor) == length ? COMMUTIL_OK
                                                                     : COMMUTIL_HOST_MEMORY;
}

}  // namespace

extern "C" CommUtilRetCode CommUtil_sm2_encrypt(const unsigned char* publicKey,
                                                size_t publicKeyLength, const unsigned char* plain,
                                                size_t plainLength, unsigned char* cipher,
                                                size_t* cipherLength) {
    if (publicKey == nullptr || publicKeyLength != kPointLength || plain == nullptr ||
        plainLength == 0 || cipherLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    Key key;
    std::vector<unsigned char> der;
    CommUtilRetCode ret = LoadSm2PublicKey(publicKey, &key);
    if (ret != COMMUTIL_OK || (ret = EncryptToDer(key, plain, plainLength, &der)) != COMMUTIL_OK) {
        return ret;
    }
    const unsigned char* cursor = der.data();
    const Ciphertext record(
        d2i_SM2_Inner_Ciphertext(nullptr, &cursor, static_cast<long>(der.size())));
    if (record == nullptr) {
        return COMMUTIL_HOST_MEMORY;
    }
    // The size is known only once the record exists, so a call that OutputFits declines has
    // already done the encryption.
    const size_t needed = kPointLength + static_cast<size_t>(record->C3->length) +
                          static_cast<size_t>(record->C2->length);
    if (!OutputFits(cipher, cipherLength, needed, &ret)) {
        return ret;
    }
    // Clears everything up to the length the caller announced, not just the bytes needed, so it
    // must run before *cipherLength is replaced by the result's size.
    std::memset(cipher, 0, *cipherLength);
    if (!WriteRaw(*record, cipher)) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *cipherLength = needed;
    return COMMUTIL_OK;
}

extern "C" CommUtilRetCode CommUtil_sm2_decrypt(const unsigned char* privateKey,
                                                size_t privateKeyLength,
                                                const unsigned char* cipher, size_t cipherLength,
                                                unsigned char* plain, size_t* plainLength) {
    if (privateKey == nullptr || privateKeyLength != kScalarLength || cipher == nullptr ||
        cipherLength < kOverhead || plainLength == nullptr) {
        return COMMUTIL_ARGUMENTBAD;
    }
    std::vector<unsigned char> der;
    CommUtilRetCode ret = RawToRecordDer(cipher, cipherLength, &der);
    // The room required is the length of C2: a 106-byte cipher asks for 106 - 96 = 10 bytes.
    if (ret != COMMUTIL_OK || !OutputFits(plain, plainLength, cipherLength - kOverhead, &ret)) {
        return ret;
    }
    Key key;
    if ((ret = LoadSm2PrivateKey(privateKey, &key)) != COMMUTIL_OK) {
        return ret;
    }
    const KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (context == nullptr || EVP_PKEY_decrypt_init(context.get()) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    // Passes the capacity in and receives the plaintext length. OpenSSL recomputes the C3 hash
    // while decrypting, so altered ciphertext or a wrong key ends as COMMUTIL_CRYPTO_FAIL.
    size_t length = *plainLength;
    if (EVP_PKEY_decrypt(context.get(), plain, &length, der.data(), der.size()) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    *plainLength = length;
    return COMMUTIL_OK;
}
