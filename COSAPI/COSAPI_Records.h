#ifndef COSAPI_COSAPI_RECORDS_H
#define COSAPI_COSAPI_RECORDS_H

#include <cstdint>

#include "COSAPI/COSAPI_COSType.h"
#include "COSAPI/COSAPI_Ret.h"

// Records that the public interface exchanges with its callers. The caller owns
// every record and array; a record owns what it points to (a data buffer, a blob).

// Kinds of fingerprint record.
enum : int32_t {
    COSAPI_FPRECORD_EMPTY = 0,
    COSAPI_FPRECORD_INDEX = 1,  // names a module slot
    COSAPI_FPRECORD_DATA = 2,   // holds an owned byte buffer
};

struct _COSAPI_FPRecord {
    int32_t type;
    union {
        uint64_t index;       // type 1
        unsigned char* data;  // type 2, owned
    };
    uint64_t length;  // type 2: number of data bytes
};

struct _COSAPI_EnrollFPMessage {
    _COSAPI_FPRecord target;
    uint64_t count;  // touches the enrolment takes
    uint8_t firstFlag;
    uint8_t secondFlag;
    uint8_t thirdFlag;
};

// Match modes.
enum : uint32_t {
    COSAPI_VERIFY_RANGE = 1,  // `start` and `count` slots from it
    COSAPI_VERIFY_LIST = 2,   // `list` of `count` records, owned by the caller
};

struct _COSAPI_VerifyFPMessage {
    uint32_t mode;
    union {
        _COSAPI_FPRecord start;  // mode 1, owned by the message
        _COSAPI_FPRecord* list;  // mode 2, not owned
    };
    uint64_t count;
};

struct _COSAPI_VerifyFPResult {
    _COSAPI_FPRecord record;
    uint32_t extraValue;  // one further value of the match, defined by the module family
};

// A byte string owning a copy of its bytes.
struct _COSAPI_DATA_BLOB {
    unsigned char* data;  // null when empty
    uint64_t length;
};

struct _COSAPI_ENUM_ELEMENT {
    _COSAPI_COSTYPE nCOSType;
    char szDevName[512];  // as the I/O layer reported it, NUL-terminated
};

// Handshake records of the secure modules; every member is an owned blob.
struct _COSAPI_SDCP_Handshake_Host {
    _COSAPI_DATA_BLOB* hostRandom;
    _COSAPI_DATA_BLOB* hostPublicKey;
};

struct _COSAPI_SDCP_Handshake_Device {
    _COSAPI_DATA_BLOB* deviceNonce;
    _COSAPI_DATA_BLOB* modelCertificate;
    _COSAPI_DATA_BLOB* firstCACertificate;
    _COSAPI_DATA_BLOB* secondCACertificate;
    _COSAPI_DATA_BLOB* devicePublicKey;
    _COSAPI_DATA_BLOB* firmwarePublicKey;
    _COSAPI_DATA_BLOB* firmwareHash;
    _COSAPI_DATA_BLOB* modelSignature;
    _COSAPI_DATA_BLOB* deviceSignature;
    _COSAPI_DATA_BLOB* mac;
};

struct _COSAPI_SDCP_Reconnect_Host {
    _COSAPI_DATA_BLOB* reconnectData;
};

struct _COSAPI_SDCP_Reconnect_Device {
    _COSAPI_DATA_BLOB* reconnectAnswer;
};

// Optional parameter of the state calls; no family of this library reads it.
struct _COSAPI_GetFPStatusParam {
    uint32_t reserved;
};

struct _COSAPI_FPSensorParam {
    uint32_t param1;
    uint32_t param2;
    uint32_t param3;
};

// A partition description of the disk families.
struct _COSAPI_LunInfo {
    uint32_t fieldFlags;  // bit 0 index, 1 attributes, 2 start sector, 3 sector count, 4 size
    uint32_t index;
    uint32_t attributes;  // bit 0 CD-ROM, 1 public, 2 security, 3 hidden
    uint64_t startSector;
    uint64_t sectorCount;
    uint64_t sectorSize;
};

// One partition of a Vexo disk, as the disk describes it.
struct _VexoUSBDevLunInfo {
    uint32_t startSector;
    uint32_t sectorCount;
    uint32_t attributes;
    uint8_t reserved[16];  // kept as the disk sent them
};

// Up to four partitions of a Vexo disk.
struct _VexoUSBDevLunInfoAll {
    uint64_t count;  // room in, partitions found out
    _VexoUSBDevLunInfo lunInfo[4];
};

// Finger kinds of a secure module.
enum _COSAPI_SDCP_SecureFingerType : uint32_t {
    SDCP_SECURE_FINGER_FIRST = 1,
    SDCP_SECURE_FINGER_SECOND = 2,
    SDCP_SECURE_FINGER_BOTH = 3,
};

// Command-set selector of the raw pass-through.
enum _COSAPI_CMDSET_TYPE : uint32_t {
    CMDSET_TYPE_SMODULEBIN = 1,
    CMDSET_TYPE_BINSTREAM = 2,
    CMDSET_TYPE_LOCKMODULEBIN = 4,
};

// The device information block; each field is filled when its flag is asked for.
struct _COSAPI_DevInfo {
    uint8_t bCOSType;                 // 0x2
    uint8_t pbSerialNumber[32];       // 0x8
    uint8_t pbCOSVersion[4];          // 0x10
    uint32_t dwFPIndexEnd;            // 0x800
    uint32_t dwFPStartIndex;          // 0x1000
    uint32_t dwMaxEnrollCount;        // 0x20000 or 0x100000
    uint32_t dwMinEnrollCount;        // 0x20000 or 0x100000
    char szFirmwareVersion[128];      // 0x8000
    uint8_t pbDiskText[64];           // 0x10000
    uint32_t dwProductID;             // 0x40000, a _COSAPI_PID
    uint8_t pbDiskVersionFirst[16];   // 0x80000
    uint8_t pbDiskVersionSecond[16];  // 0x80000
    uint8_t pbChipID[32];             // 0x200000
};

// Flag bits of the device information block.
namespace devinfo {
constexpr unsigned int COS_TYPE = 0x2;
constexpr unsigned int SERIAL_NUMBER = 0x8;
constexpr unsigned int COS_VERSION = 0x10;
constexpr unsigned int FP_INDEX_END = 0x800;
constexpr unsigned int FP_START_INDEX = 0x1000;
constexpr unsigned int FIRMWARE_VERSION = 0x8000;
constexpr unsigned int DISK_TEXT = 0x10000;
constexpr unsigned int MAX_ENROLL_COUNT = 0x20000;
constexpr unsigned int PRODUCT_ID = 0x40000;
constexpr unsigned int DISK_VERSION = 0x80000;
constexpr unsigned int MIN_ENROLL_COUNT = 0x100000;
constexpr unsigned int CHIP_ID = 0x200000;
}  // namespace devinfo

// Progress callback of the firmware transfers.
using COSAPI_ProgressCallback = void (*)(void* user, unsigned long value);

extern "C" {

COSAPI_RET COSAPI_InitFPRecord(_COSAPI_FPRecord* record);
COSAPI_RET COSAPI_InitFPRecord_Index(_COSAPI_FPRecord* record, unsigned long index);
COSAPI_RET COSAPI_InitFPRecord_Data(_COSAPI_FPRecord* record, const void* data,
                                    unsigned long length);
COSAPI_RET COSAPI_InitFPRecord_Buffer(_COSAPI_FPRecord* record, unsigned long length);
COSAPI_RET COSAPI_FreeFPRecord(_COSAPI_FPRecord* record);
COSAPI_RET COSAPI_CopyFPRecord(_COSAPI_FPRecord* dst, const _COSAPI_FPRecord* src);
COSAPI_RET COSAPI_NewFPRecord(unsigned long count, _COSAPI_FPRecord** out);
void COSAPI_DeleteFPRecord(_COSAPI_FPRecord* array, unsigned long count);

COSAPI_RET COSAPI_InitEnrollFPMessage(_COSAPI_EnrollFPMessage* message);
COSAPI_RET COSAPI_FreeEnrollFPMessage(_COSAPI_EnrollFPMessage* message);
COSAPI_RET COSAPI_NewEnrollFPMessage(unsigned long count, _COSAPI_EnrollFPMessage** out);
void COSAPI_DeleteEnrollFPMessage(_COSAPI_EnrollFPMessage* array, unsigned long count);

COSAPI_RET COSAPI_InitVerifyFPMessage(_COSAPI_VerifyFPMessage* message);
COSAPI_RET COSAPI_FreeVerifyFPMessage(_COSAPI_VerifyFPMessage* message);
COSAPI_RET COSAPI_NewVerifyFPMessage(unsigned long count, _COSAPI_VerifyFPMessage** out);
void COSAPI_DeleteVerifyFPMessage(_COSAPI_VerifyFPMessage* array, unsigned long count);

COSAPI_RET COSAPI_InitVerifyFPResult(_COSAPI_VerifyFPResult* result);
COSAPI_RET COSAPI_FreeVerifyFPResult(_COSAPI_VerifyFPResult* result);
COSAPI_RET COSAPI_NewVerifyFPResult(unsigned long count, _COSAPI_VerifyFPResult** out);
void COSAPI_DeleteVerifyFPResult(_COSAPI_VerifyFPResult* array, unsigned long count);

COSAPI_RET COSAPI_DataBlob_New(_COSAPI_DATA_BLOB** out);
COSAPI_RET COSAPI_DataBlob_Set(_COSAPI_DATA_BLOB* blob, const void* data, unsigned long length);
COSAPI_RET COSAPI_DataBlob_Free(_COSAPI_DATA_BLOB** blob);
// Used inside the library: drops the bytes and keeps the blob.
COSAPI_RET COSAPI_DataBlob_Clear(_COSAPI_DATA_BLOB* blob);

COSAPI_RET COSAPI_SDCP_Handshake_Host_New(const void* random, unsigned long randomLength,
                                          const void* key, unsigned long keyLength,
                                          _COSAPI_SDCP_Handshake_Host** out);
COSAPI_RET COSAPI_SDCP_Handshake_Device_New(
    const void* nonce, unsigned long nonceLength, const void* modelCertificate,
    unsigned long modelCertificateLength, const void* firstCACertificate,
    unsigned long firstCACertificateLength, const void* secondCACertificate,
    unsigned long secondCACertificateLength, const void* devicePublicKey,
    unsigned long devicePublicKeyLength, const void* firmwarePublicKey,
    unsigned long firmwarePublicKeyLength, const void* firmwareHash,
    unsigned long firmwareHashLength, const void* modelSignature,
    unsigned long modelSignatureLength, const void* deviceSignature,
    unsigned long deviceSignatureLength, const void* mac, unsigned long macLength,
    _COSAPI_SDCP_Handshake_Device** out);
COSAPI_RET COSAPI_SDCP_Reconnect_Host_New(const void* data, unsigned long length,
                                          _COSAPI_SDCP_Reconnect_Host** out);
COSAPI_RET COSAPI_SDCP_Reconnect_Device_New(const void* data, unsigned long length,
                                            _COSAPI_SDCP_Reconnect_Device** out);
COSAPI_RET COSAPI_SDCP_Handshake_Host_Free(_COSAPI_SDCP_Handshake_Host** record);
COSAPI_RET COSAPI_SDCP_Handshake_Device_Free(_COSAPI_SDCP_Handshake_Device** record);
COSAPI_RET COSAPI_SDCP_Reconnect_Host_Free(_COSAPI_SDCP_Reconnect_Host** record);
COSAPI_RET COSAPI_SDCP_Reconnect_Device_Free(_COSAPI_SDCP_Reconnect_Device** record);
}

#endif
