/*
 * Wraps a template record in an enciphered envelope and opens it again, both in the caller's
 * buffer. Wrapping builds the envelope in a temporary block and copies it back once finished, so
 * its failures leave the buffer untouched; opening checks the head, deciphers in place and slides
 * the record to the front. Both pick the key by the same flag, so a record must be opened with the
 * flag it was wrapped with.
 */
#include <cstring>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_exchange.h"
#include "algorithm/platform/AES.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "fpalgo_settings.h"

namespace {

const unsigned char G3_AES_ENROLL_KEY255[32] = {FPALGO_ENROLL_TEMPLATE_KEY};
const unsigned char G3_AES_VERIFY_KEY255[32] = {FPALGO_VERIFY_TEMPLATE_KEY};

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr unsigned char kHeadMark = 0x44;    // 'D'
constexpr unsigned char kSecondMark = 0x45;  // 'E', also taken as a first byte
constexpr int kHead = 4;

const unsigned char* keyFor(int use_enrol_key) {
    return use_enrol_key != 0 ? G3_AES_ENROLL_KEY255 : G3_AES_VERIFY_KEY255;
}

// Rounds down to whole AES blocks: 21 gives 16, so the last 5 bytes stay plain.
int wholeBlocks(int n) {
    return n & ~15;
}

}  // namespace

int g3api_encrypt_feature(void* buffer, int* length, int use_enrol_key) {
    if (buffer == nullptr || length == nullptr) {
        return G3_ERR_NULL;
    }
    // The stored n is one more than the record length; stopping below 0xFFFFFF keeps it within
    // three length bytes.
    if (*length < 1 || *length >= G3_ENVELOPE_LENGTH_MAX) {
        return G3_ERR_LENGTH;
    }
    const int n = *length + 1;
    unsigned char* envelope = static_cast<unsigned char*>(KSAlloc(n + kHead));
    if (envelope == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "990302==>%d Fail", G3_ERR_BUFFER_MEMORY);
        return G3_ERR_BUFFER_MEMORY;
    }
    envelope[kHead] = kSecondMark;
    std::memcpy(envelope + kHead + 1, buffer, static_cast<size_t>(*length));
    AESEncrypt(envelope + kHead, keyFor(use_enrol_key), wholeBlocks(n), 32, nullptr, AES_MODE_ECB);
    envelope[0] = kHeadMark;
    envelope[1] = static_cast<unsigned char>(n >> 16);
    envelope[2] = static_cast<unsigned char>(n >> 8);
    envelope[3] = static_cast<unsigned char>(n);
    std::memcpy(buffer, envelope, static_cast<size_t>(n + kHead));
    KSFree(envelope);
    *length = n + kHead;
    return G3_OK;
}

// An envelope shorter than its head and mark cannot hold a record.
int g3api_decrypt_feature(void* buffer, int* length, int use_enrol_key) {
    if (buffer == nullptr || length == nullptr) {
        return G3_ERR_NULL;
    }
    if (*length < 1 || *length > G3_ENROLL_TEMPLATE_BUFFER) {
        return G3_ERR_LENGTH;
    }
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    if ((bytes[0] != kHeadMark && bytes[0] != kSecondMark) || *length < G3_ENVELOPE_EXTRA) {
        return G3_ERR_MALFORMED;
    }
    const int n = bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    // With at least 5 bytes present, this equality also guarantees n >= 1, so n - 1 below cannot
    // go negative.
    if (n + kHead != *length) {
        return G3_ERR_MALFORMED;
    }
    // Changes the buffer: if the mark test below fails, the caller keeps deciphered bytes and the
    // old length.
    AESDecrypt(bytes + kHead, keyFor(use_enrol_key), wholeBlocks(n), 32, nullptr, AES_MODE_ECB);
    if (bytes[kHead] != kSecondMark) {
        return G3_ERR_MALFORMED;
    }
    std::memmove(bytes, bytes + kHead + 1, static_cast<size_t>(n - 1));
    *length = n - 1;
    return G3_OK;
}
