/*
 * Runs AES, DES, triple DES and SM4 through OpenSSL's EVP interface, one whole message per call.
 * The exported functions, generated by two macros, go to CipherCall, which checks the arguments
 * against the mode's row in a table; RunCipher then initialises a context, processes the data and
 * finishes it. The algorithms are fetched once, on first use, and shared by later calls. The
 * Cipher value indexes both the table and the fetched array, so their order has to agree.
 */
#include <array>
#include <climits>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_CryptoInner.h"

using namespace commutil;
using commutil_crypto::Cipher;

namespace commutil_crypto {

namespace {

// The modes, in the order of Cipher: the library's name, whether only the
// legacy provider carries it, whether it takes an IV and refuses a null one.
struct Mode {
    const char* name;
    bool legacy;
    bool takesIv;
    bool nullIvRefused;
};
constexpr Mode kModes[] = {
    {"AES-128-ECB", false, false, false},  {"AES-128-CBC", false, true, true},
    {"AES-256-ECB", false, false, false},  {"AES-256-CBC", false, true, true},
    {"DES-ECB", true, false, false},       {"DES-CBC", true, true, false},
    {"DES-EDE3-ECB", false, false, false}, {"DES-EDE3-CBC", false, true, false},
    {"SM4-ECB", false, false, false},      {"SM4-CBC", false, true, true},
    {"SM4-OFB", false, true, true},        {"SM4-CFB", false, true, true},
};
constexpr size_t kModeCount = sizeof(kModes) / sizeof(kModes[0]);
// Catches a mode added at the end of only one side: Sm4Cfb has to be 11 for the 12 rows. It cannot
// notice two rows that changed places.
static_assert(static_cast<size_t>(Cipher::Sm4Cfb) + 1 == kModeCount);

// Stands in for a null IV of the modes that allow one.
constexpr unsigned char kZeroIv[EVP_MAX_IV_LENGTH] = {};

// An algorithm that cannot be fetched stays null in its slot, so only calls for that mode fail;
// the others go on working.
std::array<EVP_CIPHER*, kModeCount> FetchAllCiphers() {
    std::array<EVP_CIPHER*, kModeCount> ciphers{};
    for (size_t i = 0; i < kModeCount; ++i) {
        OSSL_LIB_CTX* context = kModes[i].legacy ? LegacyContext() : nullptr;
        // Without a legacy context the legacy modes are skipped, because a null context would make
        // the fetch use the default one.
        if (!kModes[i].legacy || context != nullptr) {
            ciphers[i] = EVP_CIPHER_fetch(context, kModes[i].name, nullptr);
        }
    }
    return ciphers;
}

}  // namespace

const EVP_CIPHER* FetchCipher(Cipher cipher) {
    // A function-local static is initialised once even when threads race to it. The fetched
    // algorithms are kept for the life of the process, so the returned pointer must not be freed.
    static const std::array<EVP_CIPHER*, kModeCount> ciphers = FetchAllCiphers();
    return ciphers[static_cast<size_t>(cipher)];
}

// The key carries no length: it must hold what the mode reads, 16 bytes for AES-128 and SM4, 32
// for AES-256, 8 for DES and 24 for DES-EDE3. The room in `out` is not checked either, and
// *outLength is set only on success. With padding, encryption in a block mode adds up to one
// block: 16 bytes under AES-CBC become 32.
CommUtilRetCode RunCipher(Cipher cipher, const unsigned char* key, const unsigned char* iv,
                          const unsigned char* in, size_t inLength, unsigned char* out,
                          size_t* outLength, int padding, int encrypt) {
    // OpenSSL counts in int; keeping one block below INT_MAX leaves room for the padding in the
    // output length.
    if (inLength > static_cast<size_t>(INT_MAX - EVP_MAX_BLOCK_LENGTH)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    const EVP_CIPHER* algorithm = FetchCipher(cipher);
    const CipherContext context(EVP_CIPHER_CTX_new());
    // The tests run in order, so the initialisation is never reached with a missing algorithm or
    // context.
    if (algorithm == nullptr || context.get() == nullptr ||
        EVP_CipherInit_ex2(context.get(), algorithm, key, iv != nullptr ? iv : kZeroIv,
                           encrypt ? 1 : 0, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(context.get(), padding ? 1 : 0) != 1) {
        return COMMUTIL_CRYPTO_INIT_FAIL;
    }
    int updateLength = 0;
    if (EVP_CipherUpdate(context.get(), out, &updateLength, in, static_cast<int>(inLength)) != 1) {
        return COMMUTIL_CRYPTO_FAIL;
    }
    int finalLength = 0;
    // The final step writes behind what the update produced. It fails on an incomplete block
    // without padding, or on bad padding when decrypting; by then `out` may already hold part of
    // the result.
    if (EVP_CipherFinal_ex(context.get(), out + updateLength, &finalLength) != 1 ||
        EVP_CIPHER_CTX_reset(context.get()) != 1) {
        return COMMUTIL_CRYPTO_FINAL_FAIL;
    }
    *outLength = static_cast<size_t>(updateLength) + static_cast<size_t>(finalLength);
    return COMMUTIL_OK;
}

}  // namespace commutil_crypto

namespace {

CommUtilRetCode CipherCall(Cipher cipher, const unsigned char* key, const unsigned char* iv,
                           const unsigned char* in, size_t inLength, unsigned char* out,
                           size_t* outLength, int padding, int encrypt) {
    // The row decides whether a null IV is an error: AES-CBC refuses it, DES-CBC lets it through
    // to RunCipher, which substitutes kZeroIv.
    const commutil_crypto::Mode& rule = commutil_crypto::kModes[static_cast<size_t>(cipher)];
    if (key == nullptr || in == nullptr || out == nullptr || outLength == nullptr ||
        inLength == 0 || (rule.nullIvRefused && iv == nullptr)) {
        return COMMUTIL_ARGUMENTBAD;
    }
    // Modes without an IV get null here, whatever the caller passed.
    return commutil_crypto::RunCipher(cipher, key, rule.takesIv ? iv : nullptr, in, inLength, out,
                                      outLength, padding, encrypt);
}

}  // namespace

// For modes without an IV: the generated function has no such parameter and passes null, which
// their table rows accept.
#define COMMUTIL_ECB_FUNCTION(name, cipher)                                                      \
    extern "C" CommUtilRetCode name(const unsigned char* key, const unsigned char* in,           \
                                    size_t inLength, unsigned char* out, size_t* outLength,      \
                                    int padding, int encrypt) {                                  \
        return CipherCall(cipher, key, nullptr, in, inLength, out, outLength, padding, encrypt); \
    }
// Adds the IV after the key. A caller's IV must be as long as the mode's block: 16 bytes for AES
// and SM4, 8 for DES and triple DES.
#define COMMUTIL_IV_FUNCTION(name, cipher)                                                        \
    extern "C" CommUtilRetCode name(const unsigned char* key, const unsigned char* iv,            \
                                    const unsigned char* in, size_t inLength, unsigned char* out, \
                                    size_t* outLength, int padding, int encrypt) {                \
        return CipherCall(cipher, key, iv, in, inLength, out, outLength, padding, encrypt);       \
    }

// Each line defines one exported function; its name and its Cipher value must denote the same
// mode, as nothing checks the pairing.
COMMUTIL_ECB_FUNCTION(CommUtil_aes128_ecb, Cipher::Aes128Ecb)
COMMUTIL_IV_FUNCTION(CommUtil_aes128_cbc, Cipher::Aes128Cbc)
COMMUTIL_ECB_FUNCTION(CommUtil_aes256_ecb, Cipher::Aes256Ecb)
COMMUTIL_IV_FUNCTION(CommUtil_aes256_cbc, Cipher::Aes256Cbc)
COMMUTIL_ECB_FUNCTION(CommUtil_des_ecb, Cipher::DesEcb)
COMMUTIL_IV_FUNCTION(CommUtil_des_cbc, Cipher::DesCbc)
COMMUTIL_ECB_FUNCTION(CommUtil_3des_ede3_ecb, Cipher::DesEde3Ecb)
COMMUTIL_IV_FUNCTION(CommUtil_3des_ede3_cbc, Cipher::DesEde3Cbc)
COMMUTIL_ECB_FUNCTION(CommUtil_sm4_ecb, Cipher::Sm4Ecb)
COMMUTIL_IV_FUNCTION(CommUtil_sm4_cbc, Cipher::Sm4Cbc)
COMMUTIL_IV_FUNCTION(CommUtil_sm4_ofb, Cipher::Sm4Ofb)
COMMUTIL_IV_FUNCTION(CommUtil_sm4_cfb, Cipher::Sm4Cfb)
