/*
 * Turns enrolled features into an enciphered template and back, and opens verify templates.
 * Packing works on one heap record in a fixed order: compress, store a check value over the views,
 * write the easy-mode counter, then encipher in place. Unpacking takes a private copy of the
 * stored bytes and goes the other way: decipher, validate the head, compare the check value, read
 * the counter, decompress. A verify template takes a shorter path, with neither the head tests nor
 * the check value.
 */
#include <cstring>

#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_exchange.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "algorithm/platform/plat_log_linux.h"
#include "algorithm/platform/roro_hash.h"

namespace {

constexpr const char* kTag = "ETS-ALGOAPI";
constexpr int kCheckOffset = 4;
constexpr int kCheckBytes = 8;
constexpr int kCounterOffset = 12;
constexpr unsigned char kEnrollMark = 0x45;
constexpr unsigned char kFlagBits = 0x0E;
constexpr unsigned char kPlainFlags = 0x02;

// The check value covers the views, from the end of the head on.
void checkValue(const unsigned char* record, int length, unsigned char out[kCheckBytes]) {
    // The 16-byte hash is folded to 8 bytes by XOR of its halves: out[0] is h[0] ^ h[8], out[7] is
    // h[7] ^ h[15]. The length must be at least G3_ENROLL_HEAD_SIZE, or the hashed length turns
    // negative; openEnroll ensures this when unpacking.
    unsigned char h[16];
    roro_hash(record + G3_ENROLL_HEAD_SIZE, length - G3_ENROLL_HEAD_SIZE, h);
    for (int i = 0; i < kCheckBytes; ++i) {
        out[i] = h[i] ^ h[i + 8];
    }
}

// True when all eight stored check bytes are zero; checkAndRead then skips the comparison.
bool unchecked(const unsigned char* record) {
    for (int i = 0; i < kCheckBytes; ++i) {
        if (record[kCheckOffset + i] != 0) {
            return false;
        }
    }
    return true;
}

// Little-endian, from bytes 2 and 3: 0x0A, 0x01 gives 10 + 256 = 266. The callers test the length
// before they come here.
int viewCount(const unsigned char* record) {
    return record[2] | record[3] << 8;
}

// Deciphering happens in place, so the const input has to be copied first. The caller releases the
// copy with KSFree.
unsigned char* copyOf(const unsigned char* stored, int length) {
    unsigned char* copy = static_cast<unsigned char*>(KSAlloc(static_cast<size_t>(length)));
    if (copy != nullptr) {
        std::memcpy(copy, stored, static_cast<size_t>(length));
    }
    return copy;
}

// Reads 16 bytes without being given a length, so the buffer must hold at least that many.
void logHead(const unsigned char* t) {
    ALGO_LOG(ALGO_LOG_ERROR, kTag, "994305a==>%d, %d, %d, %d", t[0], t[1], t[2], t[3]);
    ALGO_LOG(ALGO_LOG_ERROR, kTag, "994305b==>%d, %d, %d, %d", t[4], t[5], t[6], t[7]);
    ALGO_LOG(ALGO_LOG_ERROR, kTag, "994305c==>%d, %d, %d, %d", t[8], t[9], t[10], t[11]);
    ALGO_LOG(ALGO_LOG_ERROR, kTag, "994305d==>%d, %d, %d, %d", t[12], t[13], t[14], t[15]);
}

// Opens the copy of an enrol template and reads its head: 0, or the code.
int openEnroll(unsigned char* copy, int* length) {
    int result = g3api_decrypt_feature(copy, length, 1);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994104==>Fail %d", result);
        return result;
    }
    // Tested on the length left after deciphering, and before viewCount and checkValue, which both
    // rely on a complete head.
    if (*length < G3_ENROLL_HEAD_SIZE) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994104==>Fail %d", G3_ERR_MALFORMED);
        return G3_ERR_MALFORMED;
    }
    if (g3_is_valid_enroll_size(viewCount(copy)) == 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994105==>Fail %d", G3_ERR_VIEW_COUNT);
        return G3_ERR_VIEW_COUNT;
    }
    return G3_OK;
}

int checkAndRead(unsigned char* copy, int length, g3_enroll_feature* ef, uint8_t* easy_counter_out,
                 const g3_option* option) {
    unsigned char check[kCheckBytes];
    checkValue(copy, length, check);
    if (!unchecked(copy) && std::memcmp(check, copy + kCheckOffset, kCheckBytes) != 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994107==>Fail %d", G3_ERR_CHECK_VALUE);
        return G3_ERR_CHECK_VALUE;
    }
    int result = get_easy_mode_counter(copy, length, easy_counter_out);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994109==>Fail %d", result);
        return result;
    }
    result = g3_decompress_enroll_feature(ef, copy, length, option);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994110==>Fail %d", result);
    }
    return result;
}

}  // namespace

int set_easy_mode_counter(unsigned char* record, int length, uint8_t value) {
    if (record == nullptr) {
        return G3_ERR_OUTPUT;
    }
    // The counter sits at index 12, so 13 bytes are the least that will do. Only bits 1 to 3 of
    // the flag byte count: 0x13 & 0x0E is 0x02 and passes, 0x06 stays 0x06 and is refused. These
    // tests read plain bytes, so the call has to come before enciphering.
    if (length <= kCounterOffset || record[0] != kEnrollMark ||
        (record[1] & kFlagBits) != kPlainFlags || g3_is_valid_enroll_size(viewCount(record)) == 0) {
        return G3_ERR_MALFORMED;
    }
    record[kCounterOffset] = value;
    return G3_OK;
}

int get_easy_mode_counter(const unsigned char* record, int length, uint8_t* value_out) {
    if (record == nullptr || value_out == nullptr) {
        return G3_ERR_OUTPUT;
    }
    if (length <= kCounterOffset) {
        return G3_ERR_MALFORMED;
    }
    *value_out = record[kCounterOffset];
    return G3_OK;
}

int g3_pack_enroll_template(const g3_enroll_feature* enrolled, unsigned char** out_buffer,
                            int* out_length, uint8_t easy_counter, const g3_option* option) {
    if (out_buffer == nullptr || out_length == nullptr) {
        return G3_ERR_NULL;
    }
    unsigned char* record = nullptr;
    int length = 0;
    int result = g3_compress_enroll_feature(enrolled, &record, &length, option);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994302==>%d, Fail", result);
        return result;
    }
    // Stored before the counter is written; the value still matches later only because the hash
    // starts behind the head, so the counter must stay inside the head.
    checkValue(record, length, record + kCheckOffset);
    if (length > G3_ENROLL_TEMPLATE_MAX) {
        result = G3_ERR_LENGTH;
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994303==>%d, Fail", result);
    }
    // Each step runs only while result is still G3_OK, so the first failure keeps its code and
    // falls through to the single release below.
    if (result == G3_OK && (result = set_easy_mode_counter(record, length, easy_counter)) != 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994304==>%d, Fail", result);
    }
    if (result == G3_OK && (result = g3api_encrypt_feature(record, &length, 1)) != 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994305==>%d, Fail", result);
    }
    // On failure the record is freed here and the outputs stay untouched; on success it passes to
    // the caller, who releases it with KSFree.
    if (result != G3_OK) {
        KSFree(record);
        return result;
    }
    logHead(record);
    *out_buffer = record;
    *out_length = length;
    return G3_OK;
}

int g3_write_enroll_template(const g3_enroll_feature* enrolled, unsigned char* buffer, int capacity,
                             int* out_length, uint8_t easy_counter, const g3_option* option) {
    if (buffer == nullptr || out_length == nullptr) {
        return G3_ERR_NULL;
    }
    *out_length = 0;
    unsigned char* packed = nullptr;
    int length = 0;
    const int result = g3_pack_enroll_template(enrolled, &packed, &length, easy_counter, option);
    if (result != G3_OK) {
        return result;
    }
    // The size is known only after packing, so a buffer that is too small costs a full pack; it is
    // left unwritten and *out_length stays 0.
    if (length > capacity) {
        KSFree(packed);
        return G3_ERR_OUTPUT;
    }
    std::memcpy(buffer, packed, static_cast<size_t>(length));
    KSFree(packed);
    *out_length = length;
    return G3_OK;
}

int g3_unpack_enroll_template(g3_enroll_feature** out, const unsigned char* stored, int length,
                              uint8_t* easy_counter_out, const g3_option* option) {
    if (out == nullptr || stored == nullptr) {
        return G3_ERR_NO_MEMORY;
    }
    // Rules out zero and negative lengths before copyOf converts the value to size_t.
    if (length < 1 || length > G3_ENROLL_TEMPLATE_BUFFER) {
        return G3_ERR_LENGTH;
    }
    unsigned char* copy = copyOf(stored, length);
    if (copy == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994103==>Fail %d", G3_ERR_BUFFER_MEMORY);
        return G3_ERR_BUFFER_MEMORY;
    }
    int result = openEnroll(copy, &length);
    // Once allocated, *out belongs to the caller even if a later check fails; when openEnroll
    // fails, *out is not written.
    if (result == G3_OK) {
        *out = g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS);
        result = *out == nullptr ? G3_ERR_NO_MEMORY
                                 : checkAndRead(copy, length, *out, easy_counter_out, option);
    }
    KSFree(copy);
    return result;
}

int g3_unpack_verify_template(g3_features** out, const unsigned char* stored, int length,
                              const g3_option* option) {
    if (out == nullptr || stored == nullptr) {
        return G3_ERR_NULL;
    }
    if (length < 1 || length > G3_ENROLL_TEMPLATE_BUFFER) {
        return G3_ERR_LENGTH;
    }
    unsigned char* copy = copyOf(stored, length);
    if (copy == nullptr) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994203==>Fail %d", G3_ERR_BUFFER_MEMORY);
        return G3_ERR_BUFFER_MEMORY;
    }
    // The last argument is 0 for verify templates, where the enrol paths pass 1 both to encipher
    // and to decipher.
    int result = g3api_decrypt_feature(copy, &length, 0);
    if (result != G3_OK) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994204==>Fail %d", result);
    } else if (g3_decompress_feature(out, copy, length, option) < 0) {
        ALGO_LOG(ALGO_LOG_ERROR, kTag, "994205==>Fail");
        result = G3_ERR_DECOMPRESS;
    }
    KSFree(copy);
    return result;
}
