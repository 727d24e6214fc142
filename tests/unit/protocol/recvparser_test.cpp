#include <gtest/gtest.h>

#include "COSAPI/protocol/RecvParser_LockModule.h"
#include "COSAPI/protocol/RecvParser_Merrow.h"
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/protocol/RecvParser_SModule.h"
#include "COSAPI/protocol/RecvParser_Simplest.h"

using namespace cosret;

namespace {

struct ByteCase {
    unsigned char in;
    COSAPI_RET out;
};

// Every byte in `table` maps as listed; every other byte maps to `otherwise`.
template <class Fn>
void ExpectByteTable(Fn parse, std::initializer_list<ByteCase> table, COSAPI_RET otherwise) {
    COSAPI_RET expected[256];
    std::fill(std::begin(expected), std::end(expected), otherwise);
    for (const auto& c : table) {
        expected[c.in] = c.out;
    }
    for (unsigned int b = 0; b < 256; ++b) {
        EXPECT_EQ(parse(static_cast<unsigned char>(b)), expected[b]) << std::hex << b;
    }
}

TEST(RecvParser, SModule) {
    ExpectByteTable(RecvParser_SModule::receiveData2COSRet,
                    {{0x00, OK},
                     {0xD1, OK},
                     {0xE1, OK},
                     {0xF1, OK},
                     {0xD0, DEV_WAITING},
                     {0xE0, DEV_WAITING},
                     {0xF0, DEV_WAITING},
                     {0xD2, DEV_FP_COMMON_ERROR},
                     {0xE2, DEV_FP_COMMON_ERROR},
                     {0xF2, DEV_FP_COMMON_ERROR},
                     {0xD3, DEV_OP_CANCEL},
                     {0xE3, DEV_OP_CANCEL},
                     {0xF3, DEV_OP_CANCEL},
                     {0xD4, DEV_FP_NO_FINGER},
                     {0xE7, DEV_FP_NO_FINGER},
                     {0xF4, DEV_FP_NO_FINGER},
                     {0xD5, DEV_FP_NOT_FULL_FINGER},
                     {0xE8, DEV_FP_NOT_FULL_FINGER},
                     {0xF5, DEV_FP_NOT_FULL_FINGER},
                     {0xD6, DEV_FP_WAIT_FINGEROFF},
                     {0xEB, DEV_FP_WAIT_FINGEROFF},
                     {0xE4, DEV_FP_GOOD_FINGER},
                     {0xE5, DEV_FP_REDUNDANT},
                     {0xE6, DEV_FP_BAD_IMAGE},
                     {0xE9, DEV_STORAGE_ERROR},
                     {0xF6, DEV_STORAGE_ERROR},
                     {0xEA, DEV_TIMEOUT},
                     {0xF7, DEV_TIMEOUT},
                     {0xEC, DEV_FP_MULTI_FINGER},
                     {0xFA, DEV_STATE_INVALID},
                     {0xFB, DEV_STATE_INVALID},
                     {0xFC, COMMAND_INVALID},
                     {0xFF, COMMAND_CRC_ERROR}},
                    UNKOWN);
}

TEST(RecvParser, SkfFingerprintState) {
    ExpectByteTable(RecvParser_SKF::fpState2COSRet,
                    {{0x00, DEV_BUSY},
                     {0x03, DEV_STATE_INVALID},
                     {0x05, DEV_DATA_NOT_FOUND},
                     {0x08, DEV_STORAGE_ERROR},
                     {0xE9, DEV_STORAGE_ERROR},
                     {0xF6, DEV_STORAGE_ERROR},
                     {0x09, DEV_FP_COMMON_ERROR},
                     {0xE2, DEV_FP_COMMON_ERROR},
                     {0xF2, DEV_FP_COMMON_ERROR},
                     {0xD0, DEV_WAITING},
                     {0xE0, DEV_WAITING},
                     {0xF0, DEV_WAITING},
                     {0xD1, OK},
                     {0xE1, OK},
                     {0xF1, OK},
                     {0xD2, DEV_FP_BAD_IMAGE},
                     {0xE6, DEV_FP_BAD_IMAGE},
                     {0xD6, DEV_FP_WAIT_FINGEROFF},
                     {0xEB, DEV_FP_WAIT_FINGEROFF},
                     {0xE3, DEV_OP_CANCEL},
                     {0xF3, DEV_OP_CANCEL},
                     {0xE4, DEV_FP_GOOD_FINGER},
                     {0xE5, DEV_FP_REDUNDANT},
                     {0xE7, DEV_FP_NO_FINGER},
                     {0xF4, DEV_FP_NO_FINGER},
                     {0xE8, DEV_FP_NOT_FULL_FINGER},
                     {0xF5, DEV_FP_NOT_FULL_FINGER},
                     {0xEA, DEV_TIMEOUT},
                     {0xF7, DEV_TIMEOUT},
                     {0xF8, DEV_FP_VERIFY_OK_WITHOUT_AUTH}},
                    UNKOWN);
}

// SW2 table per SW1 for the words whose second byte matters.
TEST(RecvParser, SkfStatusWordsBySecondByte) {
    struct Family {
        unsigned char sw1;
        std::initializer_list<ByteCase> table;
        COSAPI_RET otherwise;
    };
    const Family families[] = {
        {0x90, {{0x00, OK}}, UNKOWN},
        {0x69,
         {{0x81, DEV_STRUCT_INVALID},
          {0x82, DEV_NEED_PIN},
          {0x83, DEV_PIN_LOCKED},
          {0x84, DEV_DATA_NOT_FOUND},
          {0x85, DEV_STATE_INVALID},
          {0x88, SM_OBJ_ERROR},
          {0x8A, APP_NOT_OPEN}},
         COMMAND_INVALID},
        {0x6A,
         {{0x81, NOT_SUPPORTED},       {0x82, FILE_NOT_FOUND},      {0x93, FILE_NOT_FOUND},
          {0x83, DEV_DATA_NOT_FOUND},  {0x88, DEV_DATA_NOT_FOUND},  {0x84, DEV_STORAGE_FULL},
          {0x85, DATA_LEN_ERROR},      {0x87, DATA_LEN_ERROR},      {0x86, DEV_P1P2_INVALID},
          {0x89, APP_EXISTS},          {0x8A, APP_REOPEN},          {0x8B, APP_NOT_FOUND},
          {0x8C, SYM_KEY_NOT_FOUND},   {0x90, APP_MUTLIOPEN_ERROR}, {0x91, CONT_NOT_FOUND},
          {0x94, CONT_NOT_FOUND},      {0x92, FILE_EXISTS},         {0x95, CONT_KEYPAIR_NOT_FOUND},
          {0x96, CERT_NOT_FOUND},      {0x97, DATA_WRITE_ERROR},    {0x98, ASYM_VERIFY_ERROR},
          {0x99, SESSKEY_ALG_INVALID}, {0x9A, ASYM_ENC_ERROR},      {0x9B, ASYM_DEC_ERROR},
          {0x9C, ASYM_SIG_ERROR},      {0x9D, HASH_ALG_INVALID},    {0x9E, NEED_MORE_DATA},
          {0x9F, KEY_NOT_FOUND}},
         IN_DATA_INVALID},
        {0x6B,
         {{0x00, FILE_OFFSET_OVERFLOW}, {0x01, KEYAGREE_DATA_GEN_ERROR}, {0x02, KEYAGREE_ERROR}},
         DEV_P1P2_INVALID},
        {0x6E, {{0x01, FILE_SIZE_OVERFLOW}, {0x02, CON_EXISTS}}, COMMAND_INVALID},
    };
    for (const auto& family : families) {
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
    ExpectByteTable(
        [](unsigned char sw1) {
            return RecvParser_SKF::receiveData2COSRet(static_cast<unsigned short>(sw1 << 8 | 0x37));
        },
        {{0x63, DEV_PIN_VERIFY_FAIL},
         {0x64, DEV_STORAGE_ERROR},
         {0x65, DEV_STORAGE_ERROR},
         {0x67, DATA_LEN_ERROR},
         {0x68, COMMAND_INVALID},
         {0x6D, COMMAND_INVALID},
         {0x69, COMMAND_INVALID},
         {0x6A, IN_DATA_INVALID},
         {0x6B, DEV_P1P2_INVALID},
         {0x6C, DEV_LE_INVALID},
         {0x6E, COMMAND_INVALID}},
        UNKOWN);
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x63C2), DEV_PIN_VERIFY_FAIL);
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x6FD1), OK);
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x6FF8), DEV_FP_VERIFY_OK_WITHOUT_AUTH);
    EXPECT_EQ(RecvParser_SKF::receiveData2COSRet(0x6F00), DEV_BUSY);
}

TEST(RecvParser, LockModule) {
    ExpectByteTable(RecvParser_LockModule::receiveData2COSRet,
                    {{0x00, OK},
                     {0x01, COMMUNICATE_FAIL},
                     {0x04, DEV_FP_BAD_IMAGE},
                     {0x05, DEV_FP_BAD_IMAGE},
                     {0x06, DEV_FP_BAD_IMAGE},
                     {0x07, DEV_FP_NO_FINGER_FEATURE},
                     {0x10, DEV_STORAGE_ERROR},
                     {0x11, DEV_STORAGE_ERROR},
                     {0x18, DEV_STORAGE_ERROR},
                     {0x26, DEV_TIMEOUT},
                     {0x33, DEV_FP_NOT_FULL_FINGER}},
                    UNKOWN);
}

TEST(RecvParser, MerrowByStatus) {
    ExpectByteTable(
        [](unsigned char status) { return RecvParser_Merrow::receiveData2COSRet(0x10, status); },
        {{0x00, OK},
         {0x01, DEV_FP_COMMON_ERROR},
         {0x02, DEV_OP_CANCEL},
         {0x03, DEV_FP_NO_FINGER},
         {0x27, DEV_FP_NO_FINGER},
         {0x05, DEV_FP_NOT_FULL_FINGER},
         {0x28, DEV_FP_NOT_FULL_FINGER},
         {0x06, DEV_FP_NO_FINGER_FEATURE},
         {0x20, DEV_FP_NO_FINGER_FEATURE},
         {0x07, DEV_FP_BAD_IMAGE},
         {0x08, DEV_STORAGE_FULL},
         {0x0A, DEV_SENSOR_ERROR},
         {0x0B, IN_DATA_INVALID},
         {0x0C, DEV_STORAGE_ERROR},
         {0x0D, DEV_PIN_VERIFY_FAIL},
         {0x0E, COMMAND_INVALID},
         {0x0F, DEV_STATE_INVALID},
         {0x19, DEV_FP_REDUNDANT},
         {0x21, DEV_FP_GOOD_FINGER},
         {0x25, DEV_WAITING}},
        DEV_RUN_COMMAND_FAIL);
}

TEST(RecvParser, MerrowPinStateByCommand) {
    ExpectByteTable(
        [](unsigned char command) { return RecvParser_Merrow::receiveData2COSRet(command, 0x0F); },
        {{0x81, DEV_NEED_PIN},
         {0x83, DEV_NEED_PIN},
         {0xD0, DEV_NEED_PIN},
         {0xD3, DEV_PIN_LOCKED},
         {0xD4, DEV_PIN_LOCKED}},
        DEV_STATE_INVALID);
}

TEST(RecvParser, Simplest) {
    ExpectByteTable(RecvParser_Simplest::receiveData2COSRet,
                    {{0x00, OK}, {0x01, DEV_RUN_COMMAND_FAIL}, {0x02, DEV_TIMEOUT}}, UNKOWN);
}

}  // namespace
