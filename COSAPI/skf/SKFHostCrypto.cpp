/*
 * Prepares on the host the enciphered data, MACs and PIN keys that protected commands need. For
 * enciphered data, commandBlock frames the plaintext to whole blocks and sm4ById enciphers it. For
 * a MAC, checkMacCommand must accept the command before macInput reads its Lc, and sm4CbcMac then
 * works on that input. For a PIN, pinKey hashes the block made by pinBlock. Plaintext blocks, PIN
 * blocks and derived keys are held in SecretBytes.
 */
#include "COSAPI/skf/SKFHostCrypto.h"

#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"

namespace skf {

namespace {

constexpr unsigned long kMacHeaderLength = 7;
// An extended Le may follow the data; the MAC does not cover it.
constexpr unsigned long kMaxLeLength = 2;
constexpr unsigned char kSecureMessagingBit = 0x04;
constexpr unsigned long kSM4BlockLength = 16;
constexpr unsigned int kAlgSM4CFB = 0x404;
constexpr unsigned int kAlgSM4OFB = 0x408;

using IvCipher = CommUtilRetCode (*)(const unsigned char*, const unsigned char*,
                                     const unsigned char*, size_t, unsigned char*, size_t*, int,
                                     int);

// The IV cipher of an SM4 id; ECB and the ids that are no SM4 mode have none.
IvCipher ivCipherOf(unsigned int alg) {
    switch (alg) {
        case kAlgSM4CBC:
            return CommUtil_sm4_cbc;
        case kAlgSM4CFB:
            return CommUtil_sm4_cfb;
        case kAlgSM4OFB:
            return CommUtil_sm4_ofb;
        default:
            return nullptr;
    }
}

}  // namespace

COSAPI_RET checkSecret(const unsigned char* bytes, unsigned long length) {
    if (bytes == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return length < kKeyLength ? cosret::DATA_LEN_ERROR : cosret::OK;
}

unsigned long commandBlockLength(unsigned long n, unsigned long b) {
    // Counts two length bytes, the data and the 0x80, rounded up to whole blocks. With b 16, n 13
    // fills 16 bytes exactly, while n 14 needs 17 and so gets 32.
    return b * ((n + 2) / b + 1);
}

COSAPI_RET commandBlock(const unsigned char* data, unsigned long n, unsigned long b,
                        SecretBytes& block) {
    if (n > kMaxFieldLength) {
        return cosret::DATA_LEN_ERROR;
    }
    if (data == nullptr && n != 0) {
        return cosret::ARGUMENTBAD;
    }
    // The bytes behind the 0x80 are not written below, so the zero padding relies on what assign
    // leaves there.
    block.assign(commandBlockLength(n, b));
    block[0] = static_cast<unsigned char>(n & 0xFF);
    block[1] = static_cast<unsigned char>(n >> 8);
    if (n != 0) {
        std::memcpy(block.data() + 2, data, n);
    }
    block[n + 2] = 0x80;
    return cosret::OK;
}

COSAPI_RET sm4ById(unsigned int alg, const unsigned char* key, unsigned long keyLength,
                   const unsigned char* iv, unsigned long ivLength, const unsigned char* in,
                   unsigned long length, unsigned char* out) {
    // The id is judged before the key, so an unknown mode gives NOT_SUPPORTED even when the key is
    // missing. ECB leaves ivCipher null, and its IV is neither checked nor used.
    const IvCipher ivCipher = ivCipherOf(alg);
    if (alg != kAlgSM4ECB && ivCipher == nullptr) {
        return cosret::NOT_SUPPORTED;
    }
    COSAPI_RET ret = checkSecret(key, keyLength);
    if (ret == cosret::OK && ivCipher != nullptr) {
        ret = checkSecret(iv, ivLength);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    size_t written = 0;
    const CommUtilRetCode code = ivCipher != nullptr
                                     ? ivCipher(key, iv, in, length, out, &written, 0, 1)
                                     : CommUtil_sm4_ecb(key, in, length, out, &written, 0, 1);
    return COSCommon_CommUtilRetConvert(code);
}

COSAPI_RET checkMacCommand(const unsigned char* command, unsigned long length) {
    if (command == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (length < kMacHeaderLength) {
        return cosret::DATA_LEN_ERROR;
    }
    const unsigned long lc = protocol::readBE16(command + 5);
    // The MAC input is sized by the whole length: it must describe this command only.
    const unsigned long body = length - kMacHeaderLength;
    // The first test keeps body - lc from wrapping. With Lc 8, a length of 15 or 17 passes and 18
    // fails, as three bytes would follow the data. The last test leaves room for the Lc + 4 that
    // macInput writes.
    if (body < lc || body - lc > kMaxLeLength || lc + kMacLength > kMaxFieldLength) {
        return cosret::DATA_LEN_ERROR;
    }
    return cosret::OK;
}

Bytes macInput(const unsigned char* command, unsigned long length, unsigned long b) {
    const unsigned long lc = protocol::readBE16(command + 5);
    // An Le counts towards the size though it is not copied. With b 16 and Lc 8, a command of 15
    // bytes gives 16, but with a two-byte Le its 17 bytes give 32, adding a zero block that
    // changes the MAC. The size exceeds `length`, so the 0x80 fits.
    Bytes input(b * (length / b + 1), 0);
    std::memcpy(input.data(), command, 5);
    input[0] |= kSecureMessagingBit;
    input[5] = static_cast<unsigned char>((lc + kMacLength) >> 8);
    input[6] = static_cast<unsigned char>((lc + kMacLength) & 0xFF);
    std::memcpy(input.data() + kMacHeaderLength, command + kMacHeaderLength, lc);
    input[kMacHeaderLength + lc] = 0x80;
    return input;
}

COSAPI_RET sm4CbcMac(const unsigned char* key, const Bytes& iv, const Bytes& input, unsigned long b,
                     unsigned char* mac) {
    // The cipher gets the IV as a bare pointer, so its size is tested here; the key has no length
    // to test, and the caller must supply 16 bytes. The test on `input` keeps the offset of the
    // last block from going below zero.
    if (iv.size() < kSM4BlockLength || input.size() < b) {
        return cosret::ARGUMENTBAD;
    }
    Bytes cipher(input.size());
    size_t written = 0;
    const CommUtilRetCode code =
        CommUtil_sm4_cbc(key, iv.data(), input.data(), input.size(), cipher.data(), &written, 0, 1);
    if (code != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(code);
    }
    std::memcpy(mac, cipher.data() + input.size() - b, kMacLength);
    return cosret::OK;
}

COSAPI_RET pinBlock(const unsigned char* pin, unsigned long length, SecretBytes& block) {
    if (length > kPinBlockLength) {
        return cosret::DATA_LEN_ERROR;
    }
    if (pin == nullptr && length != 0) {
        return cosret::ARGUMENTBAD;
    }
    // A 4-byte PIN is followed by 12 zeros, and a 16-byte one has no padding. An empty PIN is
    // accepted, even when null.
    block.assign(kPinBlockLength);
    if (length != 0) {
        std::memcpy(block.data(), pin, length);
    }
    return cosret::OK;
}

COSAPI_RET pinKey(const unsigned char* pin, unsigned long length, SecretBytes& key) {
    SecretBytes block;
    COSAPI_RET ret = pinBlock(pin, length, block);
    if (ret != cosret::OK) {
        return ret;
    }
    // SHA-1 gives 20 bytes, of which the last 4 are dropped. The hash runs over the whole 16-byte
    // block, so the padding zeros count too.
    SecretBytes digest(20);
    size_t digestLength = digest.size();
    ret = COSCommon_CommUtilRetConvert(
        CommUtil_sha1(block.data(), block.size(), digest.data(), &digestLength));
    if (ret != cosret::OK) {
        return ret;
    }
    key.assign(kKeyLength);
    std::memcpy(key.data(), digest.data(), kKeyLength);
    return cosret::OK;
}

}  // namespace skf
