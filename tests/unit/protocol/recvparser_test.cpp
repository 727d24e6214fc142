/*
 * Pins how five parsers translate device status codes into COSAPI_RET values. ExpectByteTable does
 * the work: it runs a parser over all 256 byte values and compares the results with a table and
 * one fallback. Parsers of a single byte are passed in directly; those that take a status word or
 * a command with a status are wrapped in lambdas that hold one half fixed. A mapping changed in a
 * parser fails here until its table is changed too.
 */
#include <gtest/gtest.h>

#include "COSAPI/protocol/RecvParser_LockModule.h"
#include "COSAPI/protocol/RecvParser_Merrow.h"
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/protocol/RecvParser_SModule.h"
#include "COSAPI/protocol/RecvParser_Simplest.h"

namespace {

struct ByteCase {
    unsigned char in;
    COSAPI_RET out;
};

// Every byte in `table` maps as listed; every other byte maps to `otherwise`.
template <class Fn>
void ExpectByteTable(Fn parse, std::initializer_list<ByteCase> table, COSAPI_RET otherwise) {
    // The fallback fills all entries first, then the listed bytes overwrite theirs, so of two rows
    // for the same byte the later one would win. With the single row {0x00, OK} and UNKOWN, entry
    // 0x00 is OK and the other 255 are UNKOWN.
    COSAPI_RET expected[256];
    std::fill(std::begin(expected), std::end(expected), otherwise);
    for (const auto& c : table) {
        expected[c.in] = c.out;
    }
    // The counter must be wider than a byte: an unsigned char would wrap from 255 to 0 and the
    // loop would not end. EXPECT lets one run report every wrong byte, in hex.
    for (unsigned int b = 0; b < 256; ++b) {
        EXPECT_EQ(parse(static_cast<unsigned char>(b)), expected[b]) << std::hex << b;
    }
}

// The D, E and F series agree for low digits 0 to 3 and part after that: no finger is D4, E7 and
// F4, while E4 is a good finger. The high digit therefore cannot be masked off. Gaps such as 0xD7
// give UNKOWN.
TEST(RecvParser, SModule) {
    ExpectByteTable(RecvParser_SModule::receiveData2COSRet,
                    {{0x00, cosret::OK},
                     {0xD1, cosret::OK},
                     {0xE1, cosret::OK},
                     {0xF1, cosret::OK},
                     {0xD0, cosret::DEV_WAITING},
                     {0xE0, cosret::DEV_WAITING},
                     {0xF0, cosret::DEV_WAITING},
                     {0xD2, cosret::DEV_FP_COMMON_ERROR},
                     {0xE2, cosret::DEV_FP_COMMON_ERROR},
                     {0xF2, cosret::DEV_FP_COMMON_ERROR},
                     {0xD3, cosret::DEV_OP_CANCEL},
                     {0xE3, cosret::DEV_OP_CANCEL},
                     {0xF3, cosret::DEV_OP_CANCEL},
                     {0xD4, cosret::DEV_FP_NO_FINGER},
                     {0xE7, cosret::DEV_FP_NO_FINGER},
                     {0xF4, cosret::DEV_FP_NO_FINGER},
                     {0xD5, cosret::DEV_FP_NOT_FULL_FINGER},
                     {0xE8, cosret::DEV_FP_NOT_FULL_FINGER},
                     {0xF5, cosret::DEV_FP_NOT_FULL_FINGER},
                     {0xD6, cosret::DEV_FP_WAIT_FINGEROFF},
                     {0xEB, cosret::DEV_FP_WAIT_FINGEROFF},
                     {0xE4, cosret::DEV_FP_GOOD_FINGER},
                     {0xE5, cosret::DEV_FP_REDUNDANT},
                     {0xE6, cosret::DEV_FP_BAD_IMAGE},
                     {0xE9, cosret::DEV_STORAGE_ERROR},
                     {0xF6, cosret::DEV_STORAGE_ERROR},
                     {0xEA, cosret::DEV_TIMEOUT},
                     {0xF7, cosret::DEV_TIMEOUT},
                     {0xEC, cosret::DEV_FP_MULTI_FINGER},
                     {0xFA, cosret::DEV_STATE_INVALID},
                     {0xFB, cosret::DEV_STATE_INVALID},
                     {0xFC, cosret::COMMAND_INVALID},
                     {0xFF, cosret::COMMAND_CRC_ERROR}},
                    cosret::UNKOWN);
}

// Close to the SModule table, but the two cannot be merged: 0x00 is busy here instead of OK, 0xD2
// is a bad image instead of a common error, 0xD3 to 0xD5 are unknown, and 0xF8 has a meaning.
TEST(RecvParser, SkfFingerprintState) {
    ExpectByteTable(RecvParser_SKF::fpState2COSRet,
                    {{0x00, cosret::DEV_BUSY},
                     {0x03, cosret::DEV_STATE_INVALID},
                     {0x05, cosret::DEV_DATA_NOT_FOUND},
                     {0x08, cosret::DEV_STORAGE_ERROR},
                     {0xE9, cosret::DEV_STORAGE_ERROR},
                     {0xF6, cosret::DEV_STORAGE_ERROR},
                     {0x09, cosret::DEV_FP_COMMON_ERROR},
                     {0xE2, cosret::DEV_FP_COMMON_ERROR},
                     {0xF2, cosret::DEV_FP_COMMON_ERROR},
                     {0xD0, cosret::DEV_WAITING},
                     {0xE0, cosret::DEV_WAITING},
                     {0xF0, cosret::DEV_WAITING},
                     {0xD1, cosret::OK},
                     {0xE1, cosret::OK},
                     {0xF1, cosret::OK},
                     {0xD2, cosret::DEV_FP_BAD_IMAGE},
                     {0xE6, cosret::DEV_FP_BAD_IMAGE},
                     {0xD6, cosret::DEV_FP_WAIT_FINGEROFF},
                     {0xEB, cosret::DEV_FP_WAIT_FINGEROFF},
                     {0xE3, cosret::DEV_OP_CANCEL},
                     {0xF3, cosret::DEV_OP_CANCEL},
                     {0xE4, cosret::DEV_FP_GOOD_FINGER},
                     {0xE5, cosret::DEV_FP_REDUNDANT},
                     {0xE7, cosret::DEV_FP_NO_FINGER},
                     {0xF4, cosret::DEV_FP_NO_FINGER},
                     {0xE8, cosret::DEV_FP_NOT_FULL_FINGER},
                     {0xF5, cosret::DEV_FP_NOT_FULL_FINGER},
                     {0xEA, cosret::DEV_TIMEOUT},
                     {0xF7, cosret::DEV_TIMEOUT},
                     {0xF8, cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH}},
                    cosret::UNKOWN);
}

// SW2 table per SW1 for the words whose second byte matters.
TEST(RecvParser, SkfStatusWordsBySecondByte) {
    // One SW1 with its SW2 rows. The fallback belongs to the family: an unlisted 69xx is an
    // invalid command, an unlisted 6Axx is invalid input data.
    struct Family {
        unsigned char sw1;
        std::initializer_list<ByteCase> table;
        COSAPI_RET otherwise;
    };
    // An initializer_list does not own its elements. They live as long as `families` because the
    // array is initialised in place; a Family returned from a helper could point at elements that
    // are gone. The 6A rows are not in byte order, so search the whole table before adding one.
    const Family families[] = {
        {0x90, {{0x00, cosret::OK}}, cosret::UNKOWN},
        {0x69,
         {{0x81, cosret::DEV_STRUCT_INVALID},
          {0x82, cosret::DEV_NEED_PIN},
          {0x83, cosret::DEV_PIN_LOCKED},
          {0x84, cosret::DEV_DATA_NOT_FOUND},
          {0x85, cosret::DEV_STATE_INVALID},
          {0x88, cosret::SM_OBJ_ERROR},
          {0x8A, cosret::APP_NOT_OPEN}},
         cosret::COMMAND_INVALID},
        {0x6A,
         {{0x81, cosret::NOT_SUPPORTED},      {0x82, cosret::FILE_NOT_FOUND},
          {0x93, cosret::FILE_NOT_FOUND},     {0x83, cosret::DEV_DATA_NOT_FOUND},
          {0x88, cosret::DEV_DATA_NOT_FOUND}, {0x84, cosret::DEV_STORAGE_FULL},
          {0x85, cosret::DATA_LEN_ERROR},     {0x87, cosret::DATA_LEN_ERROR},
          {0x86, cosret::DEV_P1P2_INVALID},   {0x89, cosret::APP_EXISTS},
          {0x8A, cosret::APP_REOPEN},         {0x8B, cosret::APP_NOT_FOUND},
          {0x8C, cosret::SYM_KEY_NOT_FOUND},  {0x90, cosret::APP_MUTLIOPEN_ERROR},
          {0x91, cosret::CONT_NOT_FOUND},     {0x94, cosret::CONT_NOT_FOUND},
          {0x92, cosret::FILE_EXISTS},        {0x95, cosret::CONT_KEYPAIR_NOT_FOUND},
          {0x96, cosret::CERT_NOT_FOUND},     {0x97, cosret::DATA_WRITE_ERROR},
          {0x98, cosret::ASYM_VERIFY_ERROR},  {0x99, cosret::SESSKEY_ALG_INVALID},
          {0x9A, cosret::ASYM_ENC_ERROR},     {0x9B, cosret::ASYM_DEC_ERROR},
          {0x9C, cosret::ASYM_SIG_ERROR},     {0x9D, cosret::HASH_ALG_INVALID},
          {0x9E, cosret::NEED_MORE_DATA},     {0x9F, cosret::KEY_NOT_FOUND}},
         cosret::IN_DATA_INVALID},
        {0x6B,
         {{0x00, cosret::FILE_OFFSET_OVERFLOW},
          {0x01, cosret::KEYAGREE_DATA_GEN_ERROR},
          {0x02, cosret::KEYAGREE_ERROR}},
         cosret::DEV_P1P2_INVALID},
        {0x6E,
         {{0x01, cosret::FILE_SIZE_OVERFLOW}, {0x02, cosret::CON_EXISTS}},
         cosret::COMMAND_INVALID},
    };
    for (const auto& family : families) {
        // The lambda joins the halves into one word: 0x6A and 0x82 give 0x6A82, which must be
        // FILE_NOT_FOUND. It captures by reference, which is fine as it runs before the iteration
        // ends.
        ExpectByteTable(
            [&](unsigned char sw2) {
                return RecvParser_SKF::receiveData2COSRet(
                    static_cast<unsigned short>(family.sw1 << 8 | sw2));
            },
            family.table, family.otherwise);
    }
}

// SW1 values whose meaning does not depend on SW2.
TEST(RecvParser, SkfStatusWordsByFirstByte) {
    // SW2 is held at 0x37, which none of the SW2 tables lists. So 69, 6A, 6B and 6E show their
    // family's fallback here, and 0x9037 is unknown because it is not 0x9000. A listed value such
    // as 0x81 would break the 69 and 6A rows.
    ExpectByteTable(
        [](unsigned char sw1) {
            return RecvParser_SKF::receiveData2COSRet(static_cast<unsigned short>(sw1 << 8 | 0x37));
        },
        {{0x63, cosret::DEV_PIN_VERIFY_FAIL},
         {0x64, cosret::DEV_STORAGE_ERROR},
         {0x65, cosret::DEV_STORAGE_ERROR},
         {0x67, cosret::DATA_LEN_ERROR},
         {0x68, cosret::COMMAND_INVALID},
         {0x6D, cosret::COMMAND_INVALID},
         {0x69, cosret::COMMAND_INVALID},
         {0x6A, cosret::IN_DATA_INVALID},
         {0x6B, cosret::DEV_P1P2_INVALID},
         {0x6C, cosret::DEV_LE_INVALID},
         {0x6E, cosret::COMMAND_INVALID}},
        cosret::UNKOWN);
    // A second SW2 for 0x63 shows that the result does not hang on 0x37.
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x63C2), cosret::DEV_PIN_VERIFY_FAIL);
    // Under SW1 0x6F these second bytes give what SkfFingerprintState lists for them: D1 is OK, 00
    // is busy. The table above has no row for 0x6F because 0x37 is not a listed state and ends in
    // UNKOWN.
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x6FD1), cosret::OK);
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x6FF8), cosret::DEV_FP_VERIFY_OK_WITHOUT_AUTH);
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x6F00), cosret::DEV_BUSY);
}

// Codes share results in groups: 04, 05 and 06 are bad images, 10, 11 and 18 storage errors. 0x01
// is a communication failure here, but a failed command in the Simplest parser.
TEST(RecvParser, LockModule) {
    ExpectByteTable(RecvParser_LockModule::receiveData2COSRet,
                    {{0x00, cosret::OK},
                     {0x01, cosret::COMMUNICATE_FAIL},
                     {0x04, cosret::DEV_FP_BAD_IMAGE},
                     {0x05, cosret::DEV_FP_BAD_IMAGE},
                     {0x06, cosret::DEV_FP_BAD_IMAGE},
                     {0x07, cosret::DEV_FP_NO_FINGER_FEATURE},
                     {0x10, cosret::DEV_STORAGE_ERROR},
                     {0x11, cosret::DEV_STORAGE_ERROR},
                     {0x18, cosret::DEV_STORAGE_ERROR},
                     {0x26, cosret::DEV_TIMEOUT},
                     {0x33, cosret::DEV_FP_NOT_FULL_FINGER}},
                    cosret::UNKOWN);
}

// The command is held at 0x10, for which status 0x0F has its general meaning. Unlisted statuses
// such as 0x04 give DEV_RUN_COMMAND_FAIL, not UNKOWN as with the single-byte parsers.
TEST(RecvParser, MerrowByStatus) {
    ExpectByteTable(
        [](unsigned char status) { return RecvParser_Merrow::receiveData2COSRet(0x10, status); },
        {{0x00, cosret::OK},
         {0x01, cosret::DEV_FP_COMMON_ERROR},
         {0x02, cosret::DEV_OP_CANCEL},
         {0x03, cosret::DEV_FP_NO_FINGER},
         {0x27, cosret::DEV_FP_NO_FINGER},
         {0x05, cosret::DEV_FP_NOT_FULL_FINGER},
         {0x28, cosret::DEV_FP_NOT_FULL_FINGER},
         {0x06, cosret::DEV_FP_NO_FINGER_FEATURE},
         {0x20, cosret::DEV_FP_NO_FINGER_FEATURE},
         {0x07, cosret::DEV_FP_BAD_IMAGE},
         {0x08, cosret::DEV_STORAGE_FULL},
         {0x0A, cosret::DEV_SENSOR_ERROR},
         {0x0B, cosret::IN_DATA_INVALID},
         {0x0C, cosret::DEV_STORAGE_ERROR},
         {0x0D, cosret::DEV_PIN_VERIFY_FAIL},
         {0x0E, cosret::COMMAND_INVALID},
         {0x0F, cosret::DEV_STATE_INVALID},
         {0x19, cosret::DEV_FP_REDUNDANT},
         {0x21, cosret::DEV_FP_GOOD_FINGER},
         {0x25, cosret::DEV_WAITING}},
        cosret::DEV_RUN_COMMAND_FAIL);
}

// Here the status is held at 0x0F and the command varies. Five commands turn it into a PIN result,
// needed or locked; the rest keep DEV_STATE_INVALID. Command 0x10 with status 0x0F is covered here
// and in MerrowByStatus, so both must expect the same.
TEST(RecvParser, MerrowPinStateByCommand) {
    ExpectByteTable(
        [](unsigned char command) { return RecvParser_Merrow::receiveData2COSRet(command, 0x0F); },
        {{0x81, cosret::DEV_NEED_PIN},
         {0x83, cosret::DEV_NEED_PIN},
         {0xD0, cosret::DEV_NEED_PIN},
         {0xD3, cosret::DEV_PIN_LOCKED},
         {0xD4, cosret::DEV_PIN_LOCKED}},
        cosret::DEV_STATE_INVALID);
}

TEST(RecvParser, Simplest) {
    ExpectByteTable(
        RecvParser_Simplest::receiveData2COSRet,
        {{0x00, cosret::OK}, {0x01, cosret::DEV_RUN_COMMAND_FAIL}, {0x02, cosret::DEV_TIMEOUT}},
        cosret::UNKOWN);
}

}  // namespace
