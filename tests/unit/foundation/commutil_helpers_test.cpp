/*
 * Pins down the contracts of the small helpers: hex text to bytes and back, XOR, byte reversal,
 * removal of spaces, and the clock. Most of it concerns the length argument of the conversions,
 * which carries the buffer's capacity in and the size used or needed out. A null output buffer
 * turns a conversion into a size query, and a refused call leaves the length as it was. The tests
 * share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

using namespace commutil;

namespace {

// The length goes in as the capacity, 4, and comes back as the bytes written: four digits make 2.
TEST(CommUtilHex, String2HexParsesBothCases) {
    unsigned char bytes[4] = {};
    size_t length = sizeof(bytes);
    ASSERT_EQ(CommUtil_String2Hex("0aFf", bytes, &length), COMMUTIL_OK);
    EXPECT_EQ(length, 2u);
    EXPECT_EQ(bytes[0], 0x0A);
    EXPECT_EQ(bytes[1], 0xFF);
}

TEST(CommUtilHex, String2HexRefusals) {
    struct Case {
        const char* text;
        size_t capacity;
        // Passes a null output, which asks for the size alone.
        bool nullBytes;
        CommUtilRetCode result;
        size_t lengthAfter;
    };
    // Empty text, an odd number of digits and a non-hex digit are refused. "a0b1c2" needs 3 bytes:
    // with room for 2 the call fails and the length stays 2, not raised to the need. With a null
    // output the capacity of 0 is ignored and 3 comes back.
    const Case cases[] = {
        {"", 4, false, COMMUTIL_ARGUMENTBAD, 4},
        {"abc", 4, false, COMMUTIL_ARGUMENTBAD, 4},
        {"0g", 4, false, COMMUTIL_ARGUMENTBAD, 4},
        {"a0b1c2", 2, false, COMMUTIL_BUFFER_TOO_SMALL, 2},
        {"a0b1c2", 0, true, COMMUTIL_OK, 3},
    };
    for (const Case& c : cases) {
        unsigned char bytes[4] = {};
        size_t length = c.capacity;
        EXPECT_EQ(CommUtil_String2Hex(c.text, c.nullBytes ? nullptr : bytes, &length), c.result)
            << c.text;
        EXPECT_EQ(length, c.lengthAfter) << c.text;
    }
    // A missing length is refused even where the text is good, so a size query needs it as well.
    EXPECT_EQ(CommUtil_String2Hex("00", nullptr, nullptr), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_String2Hex(nullptr, nullptr, nullptr), COMMUTIL_ARGUMENTBAD);
}

// Digits are converted pair by pair, so "12" is already stored as 0x12 when "zz" is met. A caller
// must not take the output as untouched after a failure, while the length still holds the
// capacity, 3.
TEST(CommUtilHex, String2HexKeepsBytesBeforeABadDigit) {
    unsigned char bytes[3] = {0xEE, 0xEE, 0xEE};
    size_t length = sizeof(bytes);
    EXPECT_EQ(CommUtil_String2Hex("12zz34", bytes, &length), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(bytes[0], 0x12);
    EXPECT_EQ(length, 3u);
}

// Every byte value both ways, against the C library's own formatting.
TEST(CommUtilHex, EveryByteRoundTripsInBothCases) {
    unsigned char bytes[256];
    for (int i = 0; i < 256; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    for (uint8_t upper : {0, 1}) {
        // Two digits for each of 256 bytes and the terminator: 2 * 256 + 1 = 513.
        char text[513];
        size_t length = sizeof(text);
        ASSERT_EQ(CommUtil_Hex2String(bytes, 256, text, &length, upper), COMMUTIL_OK);
        for (int i = 0; i < 256; ++i) {
            char expected[3];
            std::snprintf(expected, sizeof(expected), upper ? "%02X" : "%02x", i);
            ASSERT_EQ(std::string(text + 2 * i, 2), expected) << i;
        }
        unsigned char back[256];
        length = sizeof(back);
        ASSERT_EQ(CommUtil_String2Hex(text, back, &length), COMMUTIL_OK);
        EXPECT_EQ(std::memcmp(back, bytes, sizeof(bytes)), 0);
    }
}

TEST(CommUtilHex, Hex2StringFormatsAndSizes) {
    const unsigned char bytes[] = {0x0A, 0xFF};
    char text[8];
    size_t length = sizeof(text);
    ASSERT_EQ(CommUtil_Hex2String(bytes, 2, text, &length, 0), COMMUTIL_OK);
    EXPECT_STREQ(text, "0aff");
    // The length returned counts the terminator: 2 bytes give 4 digits and 5 characters.
    EXPECT_EQ(length, 5u);

    length = sizeof(text);
    ASSERT_EQ(CommUtil_Hex2String(bytes, 2, text, &length, 1), COMMUTIL_OK);
    EXPECT_STREQ(text, "0AFF");

    // Exactly 1 selects upper case; another non-zero value such as 2 gives lower case.
    length = sizeof(text);
    ASSERT_EQ(CommUtil_Hex2String(bytes, 2, text, &length, 2), COMMUTIL_OK);
    EXPECT_STREQ(text, "0aff");

    length = 0;
    EXPECT_EQ(CommUtil_Hex2String(bytes, 2, nullptr, &length, 0), COMMUTIL_OK);
    EXPECT_EQ(length, 5u);

    // Room for 4 would hold the digits but not the terminator, so it is too small, and the length
    // is left at 4 instead of being set to 5.
    length = 4;
    EXPECT_EQ(CommUtil_Hex2String(bytes, 2, text, &length, 0), COMMUTIL_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 4u);

    // Zero input bytes are an error here, unlike in CommUtil_XorData, which accepts empty inputs.
    EXPECT_EQ(CommUtil_Hex2String(bytes, 0, text, &length, 0), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_Hex2String(nullptr, 2, text, &length, 0), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_Hex2String(bytes, 2, text, nullptr, 0), COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilHex, RoundTripOfEveryByte) {
    std::vector<unsigned char> bytes(256);
    for (int i = 0; i < 256; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    std::vector<char> text(513);
    size_t length = text.size();
    ASSERT_EQ(CommUtil_Hex2String(bytes.data(), bytes.size(), text.data(), &length, 1),
              COMMUTIL_OK);
    std::vector<unsigned char> back(256);
    size_t backLength = back.size();
    ASSERT_EQ(CommUtil_String2Hex(text.data(), back.data(), &backLength), COMMUTIL_OK);
    EXPECT_EQ(back, bytes);
}

TEST(CommUtilBytes, XorData) {
    const unsigned char a[] = {0x0F, 0xF0, 0xAA};
    const unsigned char b[] = {0xFF, 0xFF, 0xAA};
    unsigned char out[3];
    size_t outLength = sizeof(out);
    ASSERT_EQ(CommUtil_XorData(a, 3, b, 3, out, &outLength), COMMUTIL_OK);
    EXPECT_EQ(outLength, 3u);
    EXPECT_EQ(out[0], 0xF0);
    EXPECT_EQ(out[1], 0x0F);
    EXPECT_EQ(out[2], 0x00);

    // Inputs of 5 bytes do not fit an output of 4, and a null input is refused even when its
    // length is 0.
    unsigned char in[5] = {1, 2, 3, 4, 5};
    size_t shortLength = 4;
    EXPECT_EQ(CommUtil_XorData(in, 5, in, 5, in, &shortLength), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_XorData(in, 5, in, 4, in, &outLength), COMMUTIL_ARGUMENTBAD);
    EXPECT_EQ(CommUtil_XorData(nullptr, 0, in, 0, in, &outLength), COMMUTIL_ARGUMENTBAD);

    // Empty inputs succeed, and the length is overwritten from 7 to 0, so the caller's capacity
    // does not survive.
    size_t zero = 7;
    EXPECT_EQ(CommUtil_XorData(in, 0, in, 0, out, &zero), COMMUTIL_OK);
    EXPECT_EQ(zero, 0u);

    // In place: the output may be one of the inputs.
    size_t inPlace = 5;
    ASSERT_EQ(CommUtil_XorData(in, 5, in, 5, in, &inPlace), COMMUTIL_OK);
    // Any byte XORed with itself is 0, so the last 5 becoming 0 shows that the whole length was
    // processed.
    EXPECT_EQ(in[4], 0);
}

TEST(CommUtilBytes, ReverseData) {
    unsigned char data[] = {1, 2, 3, 4};
    CommUtil_ReverseData(data, 4);
    EXPECT_EQ(std::memcmp(data, "\x04\x03\x02\x01", 4), 0);
    // A single byte is its own reverse: the 4 brought to the front by the first call stays there.
    CommUtil_ReverseData(data, 1);
    EXPECT_EQ(data[0], 4);
    // A null pointer is ignored despite the length of 4.
    CommUtil_ReverseData(nullptr, 4);
    EXPECT_EQ(CommUtil_IsLittleEndian(), 1);
}

// Spaces inside the text go as well as those at the ends, so " a b " becomes "ab", while a tab
// stays. The text is edited in place, which is why the tests pass arrays and not string literals.
TEST(CommUtilBytes, TrimStringRemovesOnlySpaces) {
    char text[] = " a b ";
    ASSERT_EQ(CommUtil_TrimString(text), COMMUTIL_OK);
    EXPECT_STREQ(text, "ab");
    char tabs[] = "a\tb c";
    ASSERT_EQ(CommUtil_TrimString(tabs), COMMUTIL_OK);
    EXPECT_STREQ(tabs, "a\tbc");
    char empty[] = "";
    EXPECT_EQ(CommUtil_TrimString(empty), COMMUTIL_ARGUMENTBAD);
}

TEST(CommUtilTime, ClockAndStubs) {
    uint64_t before = CommUtil_GetTickCount();
    EXPECT_EQ(CommUtil_Sleep(20), COMMUTIL_OK);
    uint64_t after = CommUtil_GetTickCount();
    // One millisecond less than the 20 slept leaves room for clock rounding.
    EXPECT_GE(after - before, 19u);
    EXPECT_GT(before, 1600000000000ull);  // milliseconds since the epoch
    EXPECT_GT(CommUtil_GetTID(), 0);
    EXPECT_GT(CommUtil_GetPID(), 0);
    int x = 0;
    EXPECT_EQ(CommUtil_Inner_EntryStub(&x, &x), COMMUTIL_OK);
    EXPECT_EQ(CommUtil_Inner_ExitStub(&x, nullptr), COMMUTIL_ARGUMENTBAD);
}

}  // namespace
