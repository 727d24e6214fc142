/*
 * Lays out the data fields of the RSA commands and takes their replies apart; no RSA arithmetic
 * happens here. One list, numbersOf, fixes the order and length of a key pair's eight numbers, and
 * sizing, writing and reading all walk it, so a change there moves both directions together. The
 * request builders check no lengths themselves; admit holds the tests that have to come first.
 */
#include "COSAPI/skf/SKFRsaCommands.h"

#include <array>
#include <cstring>
#include <utility>

namespace skf {

namespace {

constexpr unsigned long kField = 4;
constexpr unsigned long kHandleLength = 2;

// The record's numbers in the key's order, each with the bytes that `bits` gives it.
template <class Key>
auto numbersOf(Key& key, unsigned int bits) {
    // For 2048 bits n is 256 and h is 128, which fills the record's fields exactly. A larger size
    // would give spans that run past them, so the size has to be checked beforehand.
    const unsigned long n = bits / 8;
    const unsigned long h = bits / 16;
    using Span = std::pair<decltype(&key.modulus[0]), unsigned long>;
    return std::array<Span, 8>{{{key.modulus, n},
                                {key.publicExponent, sizeof(key.publicExponent)},
                                {key.privateExponent, n},
                                {key.prime1, h},
                                {key.prime2, h},
                                {key.prime1Exponent, h},
                                {key.prime2Exponent, h},
                                {key.coefficient, h}}};
}

template <class Key>
unsigned long numbersLength(Key& key, unsigned int bits) {
    // At 2048 bits the sum is 256 + 4 + 256 + 5 * 128 = 1156 bytes, at 1024 bits it is 580.
    unsigned long total = 0;
    for (const auto& number : numbersOf(key, bits)) {
        total += number.second;
    }
    return total;
}

// Has no bounds check: `data` must already have its final size. `at` moves on by `length`, so
// successive calls write one after the other.
void put(SecretBytes& data, size_t* at, const unsigned char* bytes, unsigned long length) {
    // An empty input may come with a null pointer, which memcpy must not get even for zero bytes.
    if (length != 0) {
        std::memcpy(data.data() + *at, bytes, length);
    }
    *at += length;
}

void put32(SecretBytes& data, size_t* at, uint32_t value) {
    const unsigned char field[kField] = {
        static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
        static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
    put(data, at, field, kField);
}

}  // namespace

bool rsaHashP2(unsigned int alg, unsigned char* p2) {
    static constexpr std::pair<unsigned int, unsigned char> kTable[] = {
        {1, 0x01}, {2, 0x02}, {4, 0x03}};
    for (const auto& entry : kTable) {
        if (entry.first == alg) {
            *p2 = entry.second;
            return true;
        }
    }
    // `p2` keeps its old value here, so it counts only after a true result.
    return false;
}

COSAPI_RET admit(COSAPI_RET guarded, bool refused, std::initializer_list<unsigned long> lengths) {
    // An error from the guards wins over `refused`.
    if (guarded != cosret::OK || refused) {
        return guarded != cosret::OK ? guarded : cosret::ARGUMENTBAD;
    }
    for (unsigned long length : lengths) {
        if (length > kMaxFieldLength) {
            return cosret::DATA_LEN_ERROR;
        }
    }
    return cosret::OK;
}

KeyApdu rsaRequest(unsigned char ins, unsigned char p1, unsigned char p2, const unsigned char* data,
                   unsigned long length, bool readsData) {
    KeyApdu apdu = carry(ins, p2, data, length);
    apdu.p1 = p1;
    apdu.readsData = readsData;
    return apdu;
}

KeyApdu extKeyPairRequest(const Bytes& data, unsigned int bits) {
    // For 2048 bits the Le is 9 * 256 + 4 = 2308, while the pair itself takes 1156 bytes.
    return carryExpect(INS_GEN_EXT_RSA_KEY, 0, data.data(), data.size(), 9 * (bits / 8) + 4);
}

void privateKeyRequest(const _COSAPI_SKF_RSAPRIVATEKEYBLOB& key, const unsigned char* input,
                       unsigned long length, SecretBytes& data) {
    const unsigned int bits = key.bitLength;
    // The full size is set once, because a vector that grew while being filled would free old
    // storage with private numbers still in it. For 2048 bits and 256 input bytes: 4 + 1156 + 4 +
    // 256 = 1420.
    data.assign(kField + numbersLength(key, bits) + kField + length);
    size_t at = 0;
    put32(data, &at, bits);
    for (const auto& number : numbersOf(key, bits)) {
        put(data, &at, number.first, number.second);
    }
    put32(data, &at, static_cast<uint32_t>(length & 0xFFFFFFFFu));
    put(data, &at, input, length);
}

COSAPI_RET readRsaKeyPair(const Bytes& reply, unsigned int bits,
                          _COSAPI_SKF_RSAPRIVATEKEYBLOB* key) {
    // Has to precede the copying loop, whose spans trust `bits`.
    if (!fitsRsaRecord(bits)) {
        return cosret::ARGUMENTBAD;
    }
    // A longer reply passes, and its tail is ignored.
    if (reply.size() < numbersLength(*key, bits)) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    size_t at = 0;
    for (const auto& number : numbersOf(*key, bits)) {
        std::memcpy(number.first, reply.data() + at, number.second);
        at += number.second;
    }
    key->algorithmId = kRsaAlgorithmId;
    key->bitLength = bits;
    return cosret::OK;
}

COSAPI_RET readWrappedSessionKey(const Bytes& reply, unsigned short* handle, Bytes* wrapped) {
    // Two bytes are enough: the handle is read and `wrapped` ends up empty.
    if (reply.size() < kHandleLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *handle = protocol::readBE16(reply.data());
    wrapped->assign(reply.begin() + kHandleLength, reply.end());
    return cosret::OK;
}

}  // namespace skf
