/*
 * Checks the enciphered envelope around stored templates and the template calls built on it. An
 * enrol template goes from views to a compressed record and then into the envelope; unpacking
 * takes the opposite way. wrapped and opened handle the bare envelope, packed and unpack whole
 * enrol templates, while rewrapped opens a template, alters it and closes it again, so that the
 * checks inside the envelope are reached. The enrol flag picks one of two keys, and closing and
 * opening must use the same one. Envelopes are opened and closed in place, so helpers work on
 * copies where the bytes are needed again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/api/g3_template.h"
#include "algorithm/api/g3api_exchange.h"
#include "algorithm/match/g3_compress.h"
#include "algorithm/platform/AES.h"
#include "algorithm/platform/KernelSysLib.h"
#include "algorithm/platform/g3_result.h"
#include "fpalgo_settings.h"
#include "unit/algorithm/feature_set_util.h"
#include "unit/algorithm/synthetic_features_util.h"

namespace {

using namespace feature_util;
using Bytes = std::vector<unsigned char>;

// envelopeOf has to use the same two keys as the library, or the byte-for-byte comparison in the
// first test cannot hold.
const unsigned char kEnrollKey[32] = {FPALGO_ENROLL_TEMPLATE_KEY};
const unsigned char kVerifyKey[32] = {FPALGO_VERIFY_TEMPLATE_KEY};

g3_option sensorOption() {
    g3_option o{};
    g3api_set_opt(19, &o);
    return o;
}

Bytes payloadOf(int length) {
    Bytes payload(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i) {
        payload[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 37 + 11);
    }
    return payload;
}

// The envelope built by hand: 'D', n big-endian, then 'E' and the payload with
// the whole blocks of those n bytes enciphered.
Bytes envelopeOf(const Bytes& payload, const unsigned char* key) {
    // n counts the 'E' mark along with the payload, and n & ~15 bytes from the mark on are
    // enciphered. Payload 16 gives n = 17, so 16 bytes are enciphered and the last payload byte
    // stays plain; payload 1 gives n = 2 and nothing is enciphered. The four bytes in front stay
    // plain in both cases.
    const int n = static_cast<int>(payload.size()) + 1;
    Bytes envelope(payload.size() + 5);
    envelope[0] = 0x44;
    envelope[1] = static_cast<unsigned char>(n >> 16);
    envelope[2] = static_cast<unsigned char>(n >> 8);
    envelope[3] = static_cast<unsigned char>(n);
    envelope[4] = 0x45;
    std::memcpy(&envelope[5], payload.data(), payload.size());
    // ECB takes no starting vector, hence the null pointer. Equal input gives equal output, which
    // is what makes comparing whole envelopes possible.
    AESEncrypt(&envelope[4], key, n & ~15, 32, nullptr, AES_MODE_ECB);
    return envelope;
}

Bytes wrapped(const Bytes& payload, int enrol, int* result = nullptr) {
    Bytes buffer(payload);
    // Enciphering works in place and the envelope is longer than the payload, so the room is added
    // first. `length` goes in as the payload size and comes back as the envelope size.
    buffer.resize(payload.size() + G3_ENVELOPE_EXTRA);
    int length = static_cast<int>(payload.size());
    const int r = g3api_encrypt_feature(buffer.data(), &length, enrol);
    if (result != nullptr) {
        *result = r;
    }
    buffer.resize(static_cast<size_t>(length));
    return buffer;
}

int opened(Bytes& envelope, int enrol, int length) {
    return g3api_decrypt_feature(envelope.data(), &length, enrol);
}

TEST(AlgoTemplateEnvelope, LengthsFollowTheExamplesAndAShortTailStaysPlain) {
    struct Case {
        int payload;
        int total;
    };
    for (const Case& c : {Case{15, 20}, Case{16, 21}, Case{1, 6}, Case{31, 36}, Case{100, 105}}) {
        for (int enrol : {0, 1}) {
            const Bytes payload = payloadOf(c.payload);
            int result = -1;
            Bytes envelope = wrapped(payload, enrol, &result);
            ASSERT_EQ(result, G3_OK);
            ASSERT_EQ(static_cast<int>(envelope.size()), c.total);
            EXPECT_EQ(envelope, envelopeOf(payload, enrol != 0 ? kEnrollKey : kVerifyKey));
            // For payloads of 15 and 31 bytes n is 16 or 32 and no tail is left over; the other
            // lengths leave at least one plain byte at the end.
            if (c.payload % 16 != 15) {
                EXPECT_EQ(envelope.back(), payload.back());  // the tail is plain
            }
            int length = c.total;
            ASSERT_EQ(g3api_decrypt_feature(envelope.data(), &length, enrol), G3_OK);
            ASSERT_EQ(length, c.payload);
            EXPECT_EQ(Bytes(envelope.begin(), envelope.begin() + length), payload);
        }
    }
}

TEST(AlgoTemplateEnvelope, MalformedEnvelopesAreRefused) {
    // 40 payload bytes make an envelope of 45 whose length field reads 41. Raising the field to 42
    // or cutting the buffer to 44 breaks the same rule, that field and buffer size must agree.
    const Bytes good = wrapped(payloadOf(40), 0);
    const int size = static_cast<int>(good.size());
    struct Case {
        const char* what;
        int index;  // byte to change, or -1
        unsigned char value;
        int length;
        int enrol;
        int expected;
    };
    const Case cases[] = {
        {"intact", -1, 0, size, 0, G3_OK},
        {"'E' in front", 0, 0x45, size, 0, G3_OK},
        {"another first byte", 0, 0x47, size, 0, G3_ERR_MALFORMED},
        {"length field one more", 3, static_cast<unsigned char>(good[3] + 1), size, 0,
         G3_ERR_MALFORMED},
        {"buffer one shorter", -1, 0, size - 1, 0, G3_ERR_MALFORMED},
        {"the other key", -1, 0, size, 1, G3_ERR_MALFORMED},
        {"no mark room", -1, 0, 4, 0, G3_ERR_MALFORMED},
        {"empty", -1, 0, 0, 0, G3_ERR_LENGTH},
        {"too long", -1, 0, G3_ENROLL_TEMPLATE_BUFFER + 1, 0, G3_ERR_LENGTH},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh copy, since opening changes the buffer. It is enlarged so that
        // the too long case has real bytes behind its length.
        Bytes envelope(good);
        envelope.resize(G3_ENROLL_TEMPLATE_BUFFER + 1);
        if (c.index >= 0) {
            envelope[static_cast<size_t>(c.index)] = c.value;
        }
        EXPECT_EQ(opened(envelope, c.enrol, c.length), c.expected) << c.what;
    }
    int length = 3;
    EXPECT_EQ(g3api_decrypt_feature(nullptr, &length, 0), G3_ERR_NULL);
    unsigned char one = 1;
    length = 0;
    EXPECT_EQ(g3api_encrypt_feature(&one, &length, 0), G3_ERR_LENGTH);
    EXPECT_EQ(g3api_encrypt_feature(&one, nullptr, 0), G3_ERR_NULL);
}

Enroll someTemplate(std::mt19937& rng, int views) {
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    // The views get 12, 17, 22 points and so on, so they differ in size as well as in content.
    // release hands each set over to the enrol record, which frees it later.
    for (int i = 0; i < views; ++i) {
        ef->views[ef->view_count++] = synthetic::finger(rng, 12 + 5 * i).release();
    }
    ef->record_byte = 9;
    return ef;
}

Bytes compressed(const g3_enroll_feature* ef, const g3_option& o) {
    unsigned char* record = nullptr;
    int length = 0;
    g3_compress_enroll_feature(ef, &record, &length, &o);
    Bytes bytes(record, record + length);
    KSFree(record);
    return bytes;
}

Bytes packed(const g3_enroll_feature* ef, uint8_t easy, const g3_option& o) {
    unsigned char* out = nullptr;
    int length = 0;
    EXPECT_EQ(g3_pack_enroll_template(ef, &out, &length, easy, &o), G3_OK);
    Bytes bytes(out, out + length);
    KSFree(out);
    return bytes;
}

int unpack(const Bytes& stored, const g3_option& o, Bytes* record = nullptr,
           uint8_t* easy = nullptr) {
    g3_enroll_feature* ef = nullptr;
    uint8_t counter = 0;
    const int result = g3_unpack_enroll_template(&ef, stored.data(),
                                                 static_cast<int>(stored.size()), &counter, &o);
    // The result is compressed again, so a comparison covers the views that were rebuilt and not
    // just the deciphered bytes.
    if (result == G3_OK && record != nullptr) {
        *record = compressed(ef, o);
    }
    if (easy != nullptr) {
        *easy = counter;
    }
    g3_free_enroll_feature(ef);
    return result;
}

// Opens the envelope, lets `change` alter the record, and wraps it again.
template <typename Change>
Bytes rewrapped(const Bytes& stored, Change change) {
    // The check value inside the record is not renewed after the change, so a flipped byte arrives
    // in a well-formed envelope and is left for the check value to catch.
    Bytes record(stored);
    int length = static_cast<int>(record.size());
    g3api_decrypt_feature(record.data(), &length, 1);
    record.resize(static_cast<size_t>(length));
    change(record);
    return wrapped(record, 1);
}

TEST(AlgoTemplateEnvelope, AnEnrolTemplateComesBackWithItsCounterAndItsCheckHolds) {
    const g3_option o = sensorOption();
    std::mt19937 rng(41);
    Enroll ef = someTemplate(rng, 3);
    const Bytes stored = packed(ef.get(), 7, o);
    Bytes record;
    uint8_t easy = 0;
    ASSERT_EQ(unpack(stored, o, &record, &easy), G3_OK);
    EXPECT_EQ(easy, 7);
    Bytes expected = compressed(ef.get(), o);
    ASSERT_EQ(record.size(), expected.size());
    // The comparison starts at byte 13, past the check value at bytes 4 to 11. The sizes were
    // compared before, so both ranges have the same length.
    EXPECT_EQ(Bytes(record.begin() + 13, record.end()),
              Bytes(expected.begin() + 13, expected.end()));

    // A flipped byte of the views no longer meets the check value.
    const size_t last = stored.size() - 6;
    EXPECT_EQ(unpack(rewrapped(stored, [&](Bytes& r) { r[last] ^= 0x01; }), o), G3_ERR_CHECK_VALUE);
    EXPECT_EQ(unpack(rewrapped(stored, [](Bytes& r) { r[47] ^= 0x80; }), o), G3_ERR_CHECK_VALUE);
    // Without a check value the same change is taken as it is.
    EXPECT_EQ(unpack(rewrapped(stored,
                               [](Bytes& r) {
                                   // Eight zeros in place of the check value mean that the record
                                   // has none, so byte 47 can change unnoticed.
                                   std::memset(&r[4], 0, 8);
                                   r[47] ^= 0x80;
                               }),
                     o),
              G3_OK);
    // View counts outside 1 to 64.
    for (int count : {0, 65}) {
        const Bytes bad = rewrapped(stored, [&](Bytes& r) {
            r[2] = static_cast<unsigned char>(count);
            r[3] = 0;
        });
        EXPECT_EQ(unpack(bad, o), G3_ERR_VIEW_COUNT) << count;
    }
    // The verify key does not open it; a null template is refused.
    g3_features* set = nullptr;
    EXPECT_EQ(g3_unpack_verify_template(&set, stored.data(), static_cast<int>(stored.size()), &o),
              G3_ERR_MALFORMED);
    g3_enroll_feature* none = nullptr;
    EXPECT_EQ(g3_unpack_enroll_template(&none, nullptr, 10, nullptr, &o), G3_ERR_NO_MEMORY);
}

// One view of 6 points and an image of width x height bytes: the compressed
// template is 40 + 11 + 6 x 69 + width x height bytes.
Enroll templateOfSize(int width, int height) {
    std::mt19937 rng(42);
    Set view = synthetic::finger(rng, 6, 64, 48);
    // The points are made for 64 x 48 and the image size is set afterwards. Both sides are stored
    // in 16 bits, so neither may pass 65535.
    view->width = static_cast<uint16_t>(width);
    view->height = static_cast<uint16_t>(height);
    view->image = static_cast<uint8_t*>(KSAlloc(static_cast<size_t>(width) * height));
    Enroll ef(g3_alloc_enroll_feature(G3_MAX_STORED_VIEWS));
    ef->views[ef->view_count++] = view.release();
    return ef;
}

TEST(AlgoTemplateEnvelope, ATemplateOfTheLargestSizeFitsTheExactBufferAndNotOneByteLess) {
    const g3_option o = sensorOption();
    // 5 x 57251 is 286255, and with 40 + 11 + 414 the record has 286720 bytes; the 16 x 17891
    // image further down makes it one byte longer. The envelope adds 5, so the exact buffer is
    // 286725.
    Enroll largest = templateOfSize(5, 57251);
    ASSERT_EQ(static_cast<int>(compressed(largest.get(), o).size()), G3_ENROLL_TEMPLATE_MAX);
    // The 0xAA filling serves twice: the refused call must leave the first byte alone, and after
    // the exact fit the spare last byte shows that nothing ran over the end.
    Bytes buffer(G3_ENROLL_TEMPLATE_BUFFER + 1, 0xAA);
    int length = -1;
    EXPECT_EQ(g3_write_enroll_template(largest.get(), buffer.data(), G3_ENROLL_TEMPLATE_BUFFER - 1,
                                       &length, 0, &o),
              G3_ERR_OUTPUT);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(buffer[0], 0xAA);
    ASSERT_EQ(g3_write_enroll_template(largest.get(), buffer.data(), G3_ENROLL_TEMPLATE_BUFFER,
                                       &length, 3, &o),
              G3_OK);
    ASSERT_EQ(length, G3_ENROLL_TEMPLATE_BUFFER);
    EXPECT_EQ(buffer[G3_ENROLL_TEMPLATE_BUFFER], 0xAA);
    buffer.resize(static_cast<size_t>(length));
    uint8_t easy = 0;
    EXPECT_EQ(unpack(buffer, o, nullptr, &easy), G3_OK);
    EXPECT_EQ(easy, 3);

    Enroll over = templateOfSize(16, 17891);
    ASSERT_EQ(static_cast<int>(compressed(over.get(), o).size()), G3_ENROLL_TEMPLATE_MAX + 1);
    unsigned char* out = nullptr;
    EXPECT_EQ(g3_pack_enroll_template(over.get(), &out, &length, 0, &o), G3_ERR_LENGTH);
    EXPECT_EQ(out, nullptr);
}

TEST(AlgoTemplateEnvelope, TheEasyModeCounterNeedsAnEnrolRecordThatHoldsIt) {
    Bytes record(40, 0);
    record[0] = 0x45;
    record[1] = 0x02;
    record[2] = 3;
    EXPECT_EQ(set_easy_mode_counter(record.data(), 40, 77), G3_OK);
    uint8_t value = 0;
    EXPECT_EQ(get_easy_mode_counter(record.data(), 40, &value), G3_OK);
    EXPECT_EQ(value, 77);
    EXPECT_EQ(set_easy_mode_counter(record.data(), 12, 1), G3_ERR_MALFORMED);
    EXPECT_EQ(get_easy_mode_counter(record.data(), 12, &value), G3_ERR_MALFORMED);
    EXPECT_EQ(set_easy_mode_counter(nullptr, 40, 1), G3_ERR_OUTPUT);
    EXPECT_EQ(get_easy_mode_counter(record.data(), 40, nullptr), G3_ERR_OUTPUT);
    // The refusals from here on differ in one field each. 0x0A has 5 in bits 1 to 3, a kind that
    // is_compatible_features turns down. 0x82 is a kind it accepts, so there the 65 views are at
    // fault. Last, the view count is back at 1 and only the first byte is wrong.
    record[1] = 0x0A;
    EXPECT_EQ(set_easy_mode_counter(record.data(), 40, 1), G3_ERR_MALFORMED);
    record[1] = 0x82;
    record[2] = 65;
    EXPECT_EQ(set_easy_mode_counter(record.data(), 40, 1), G3_ERR_MALFORMED);
    record[0] = 0x47;
    record[2] = 1;
    EXPECT_EQ(set_easy_mode_counter(record.data(), 40, 1), G3_ERR_MALFORMED);
}

TEST(AlgoTemplateEnvelope, AVerifyTemplateOpensIntoItsSetOrNotAtAll) {
    const g3_option o = sensorOption();
    std::mt19937 rng(43);
    Set set = synthetic::finger(rng, 15);
    unsigned char* record = nullptr;
    int length = 0;
    ASSERT_EQ(g3_compress_feature(set.get(), &record, &length, &o), G3_OK);
    const Bytes plain(record, record + length);
    KSFree(record);
    const Bytes stored = wrapped(plain, 0);
    g3_features* opened_set = nullptr;
    ASSERT_EQ(
        g3_unpack_verify_template(&opened_set, stored.data(), static_cast<int>(stored.size()), &o),
        G3_OK);
    ASSERT_EQ(opened_set->point_count, 15);
    EXPECT_EQ(opened_set->points[14].x, set->points[14].x);
    g3_free_features(opened_set);

    // The envelope is closed properly around a record whose first byte is wrong, so opening works
    // and decompressing fails. That gives another error than the wrong key below, which fails at
    // the envelope.
    Bytes broken(plain);
    broken[0] = 0x58;
    const Bytes stored_broken = wrapped(broken, 0);
    opened_set = nullptr;
    EXPECT_EQ(g3_unpack_verify_template(&opened_set, stored_broken.data(),
                                        static_cast<int>(stored_broken.size()), &o),
              G3_ERR_DECOMPRESS);
    // The pointer was reset before the call, so null here shows that no half-built set is handed
    // out.
    EXPECT_EQ(opened_set, nullptr);
    const Bytes enrol_keyed = wrapped(plain, 1);
    EXPECT_EQ(g3_unpack_verify_template(&opened_set, enrol_keyed.data(),
                                        static_cast<int>(enrol_keyed.size()), &o),
              G3_ERR_MALFORMED);
}

}  // namespace
