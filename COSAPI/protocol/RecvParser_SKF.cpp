/*
 * Decodes a two-byte status word in two stages. The high byte picks either a final result or a
 * table that refines it by the low byte, and each of those tables has a fallback of its own, so an
 * unknown low byte still yields an error of the right family. The fingerprint table can also be
 * entered directly with a bare state byte. Nothing is stored between calls.
 */
#include "COSAPI/protocol/RecvParser_SKF.h"

using namespace cosret;

COSAPI_RET RecvParser_SKF::receiveData2COSRet(unsigned short sw) {
    // For 0x6A82 this gives 0x6A and 0x82, which sw6A turns into FILE_NOT_FOUND.
    const unsigned char sw1 = static_cast<unsigned char>(sw >> 8);
    const unsigned char sw2 = static_cast<unsigned char>(sw & 0xFF);
    // clang-format off
    switch (sw1) {
        // Success needs both bytes: 0x9000 is OK, but 0x9001 is UNKOWN.
        case 0x90: return sw2 == 0x00 ? OK : UNKOWN;
        // The low byte, where ISO 7816 cards may report the tries left as 63Cx, is dropped: 0x63C2
        // and 0x63C0 give the same result.
        case 0x63: return DEV_PIN_VERIFY_FAIL;
        case 0x64: case 0x65: return DEV_STORAGE_ERROR;
        case 0x67: return DATA_LEN_ERROR;
        case 0x68: case 0x6D: return COMMAND_INVALID;
        case 0x69: return sw69(sw2);
        case 0x6A: return sw6A(sw2);
        case 0x6B: return sw6B(sw2);
        case 0x6C: return DEV_LE_INVALID;
        case 0x6E: return sw6E(sw2);
        // A 6F word is not always a failure: 0x6FD1 yields OK and 0x6FD0 yields DEV_WAITING, so
        // success must be judged by the returned code and not by comparing the word with 0x9000.
        case 0x6F: return fpState2COSRet(sw2);
        default: return UNKOWN;
    }
    // clang-format on
}

COSAPI_RET RecvParser_SKF::sw69(unsigned char sw2) {
    // clang-format off
    switch (sw2) {
        case 0x81: return DEV_STRUCT_INVALID;
        case 0x82: return DEV_NEED_PIN;
        case 0x83: return DEV_PIN_LOCKED;
        case 0x84: return DEV_DATA_NOT_FOUND;
        case 0x85: return DEV_STATE_INVALID;
        case 0x88: return SM_OBJ_ERROR;
        case 0x8A: return APP_NOT_OPEN;
        default: return COMMAND_INVALID;
    }
    // clang-format on
}

COSAPI_RET RecvParser_SKF::sw6A(unsigned char sw2) {
    // clang-format off
    switch (sw2) {
        case 0x81: return NOT_SUPPORTED;
        case 0x82: case 0x93: return FILE_NOT_FOUND;
        case 0x83: case 0x88: return DEV_DATA_NOT_FOUND;
        case 0x84: return DEV_STORAGE_FULL;
        case 0x85: case 0x87: return DATA_LEN_ERROR;
        case 0x86: return DEV_P1P2_INVALID;
        case 0x89: return APP_EXISTS;
        case 0x8A: return APP_REOPEN;
        case 0x8B: return APP_NOT_FOUND;
        case 0x8C: return SYM_KEY_NOT_FOUND;
        case 0x90: return APP_MUTLIOPEN_ERROR;
        case 0x91: case 0x94: return CONT_NOT_FOUND;
        case 0x92: return FILE_EXISTS;
        case 0x95: return CONT_KEYPAIR_NOT_FOUND;
        case 0x96: return CERT_NOT_FOUND;
        case 0x97: return DATA_WRITE_ERROR;
        case 0x98: return ASYM_VERIFY_ERROR;
        case 0x99: return SESSKEY_ALG_INVALID;
        case 0x9A: return ASYM_ENC_ERROR;
        case 0x9B: return ASYM_DEC_ERROR;
        case 0x9C: return ASYM_SIG_ERROR;
        case 0x9D: return HASH_ALG_INVALID;
        case 0x9E: return NEED_MORE_DATA;
        case 0x9F: return KEY_NOT_FOUND;
        // An unlisted low byte, as in 0x6A00, is blamed on the input data.
        default: return IN_DATA_INVALID;
    }
    // clang-format on
}

COSAPI_RET RecvParser_SKF::sw6B(unsigned char sw2) {
    // clang-format off
    switch (sw2) {
        case 0x00: return FILE_OFFSET_OVERFLOW;
        case 0x01: return KEYAGREE_DATA_GEN_ERROR;
        case 0x02: return KEYAGREE_ERROR;
        default: return DEV_P1P2_INVALID;
    }
    // clang-format on
}

COSAPI_RET RecvParser_SKF::sw6E(unsigned char sw2) {
    // clang-format off
    switch (sw2) {
        case 0x01: return FILE_SIZE_OVERFLOW;
        case 0x02: return CON_EXISTS;
        default: return COMMAND_INVALID;
    }
    // clang-format on
}

// The values are not interchangeable with those of RecvParser_SModule: state 0x00 is DEV_BUSY here
// but OK there, and 0xD2 is a bad image here but a common error there.
COSAPI_RET RecvParser_SKF::fpState2COSRet(unsigned char state) {
    // clang-format off
    switch (state) {
        case 0x00: return DEV_BUSY;
        case 0x03: return DEV_STATE_INVALID;
        case 0x05: return DEV_DATA_NOT_FOUND;
        case 0x08: case 0xE9: case 0xF6: return DEV_STORAGE_ERROR;
        case 0x09: case 0xE2: case 0xF2: return DEV_FP_COMMON_ERROR;
        case 0xD0: case 0xE0: case 0xF0: return DEV_WAITING;
        // In the D, E and F groups a low digit of 0 means waiting and 1 means done; beyond that
        // they differ, as 0xE4 is a good finger and 0xF4 no finger.
        case 0xD1: case 0xE1: case 0xF1: return OK;
        case 0xD2: case 0xE6: return DEV_FP_BAD_IMAGE;
        case 0xD6: case 0xEB: return DEV_FP_WAIT_FINGEROFF;
        case 0xE3: case 0xF3: return DEV_OP_CANCEL;
        case 0xE4: return DEV_FP_GOOD_FINGER;
        case 0xE5: return DEV_FP_REDUNDANT;
        case 0xE7: case 0xF4: return DEV_FP_NO_FINGER;
        case 0xE8: case 0xF5: return DEV_FP_NOT_FULL_FINGER;
        case 0xEA: case 0xF7: return DEV_TIMEOUT;
        // Kept apart from OK, so a caller that tests for OK does not take it for a plain success.
        case 0xF8: return DEV_FP_VERIFY_OK_WITHOUT_AUTH;
        default: return UNKOWN;
    }
    // clang-format on
}
