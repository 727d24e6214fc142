#ifndef COSAPI_SKF_SKFDEVICECOMMANDS_H
#define COSAPI_SKF_SKFDEVICECOMMANDS_H

#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SKFRecords.h"

// Requests and reply readers of the smart keys' device and PIN commands. The
// requests borrow the data they are given until the exchange is over.
namespace skf {

constexpr unsigned long kMaxLabelLength = 32;
constexpr unsigned long kChallengeLength = 8;

enum DeviceIns : unsigned char {
    INS_SET_LABEL = 0x02,
    INS_DEV_INFO = 0x04,
    INS_DEV_AUTH = 0x10,
    INS_CHANGE_DEV_AUTH_KEY = 0x12,
    INS_PIN_INFO = 0x14,
    INS_CHANGE_PIN = 0x16,
    INS_VERIFY_PIN = 0x18,
    INS_UNLOCK_PIN = 0x1A,
    INS_CLEAR_SECURE_STATE = 0x1C,
    INS_RANDOM = 0x50,
};

KeyApdu setLabelRequest(const unsigned char* label, unsigned long length);
KeyApdu devInfoRequest();
KeyApdu devAuthRequest(unsigned char p2, const unsigned char* data, unsigned long length);
KeyApdu plainDevAuthKeyRequest(const unsigned char* key, unsigned long length);
// Also the challenge of a MAC.
KeyApdu randomRequest(unsigned long count);
// `data`: the application handle and the cryptogram.
KeyApdu verifyPinRequest(unsigned char pinType, const Bytes& data);
// `handle`: the application handle as it travels.
KeyApdu pinInfoRequest(unsigned char pinType, const Bytes& handle);
KeyApdu clearSecureStateRequest(const Bytes& handle);

// The P2 that names the cipher family of a device-authentication algorithm: SM1 2,
// SM4 0, SSF33 1, tested in that order. No family: ARGUMENTBAD.
COSAPI_RET devAuthP2(unsigned int alg, unsigned char* p2);

// The first `count` reply bytes into `out`; a shorter reply: RECEIVE_DATA_INVALID.
COSAPI_RET readRandom(const Bytes& reply, unsigned long count, unsigned char* out);
// The first 234 reply bytes, field by field; a shorter reply: RECEIVE_DATA_INVALID.
COSAPI_RET readDevInfo(const Bytes& reply, _COSAPI_SKF_DevInfo* info);
// Exactly 3 reply bytes, else RECEIVE_DATA_INVALID with the record unwritten.
COSAPI_RET readPinInfo(const Bytes& reply, _COSAPI_SKF_PinInfo* info);

}  // namespace skf

#endif
