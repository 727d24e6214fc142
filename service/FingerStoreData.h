#ifndef SERVICE_FINGERSTOREDATA_H
#define SERVICE_FINGERSTOREDATA_H

#include <cstddef>
#include <cstdint>

// One finger record file, byte for byte (packed; integers in host order except
// the slot index inside data, which is stored most significant byte first).
constexpr size_t kTrDeviceSnSize = 32;
constexpr size_t kTrFingerNameSize = 512;
constexpr size_t kTrRecordDataSize = 30720;
constexpr size_t kTrUserIdSize = 256;
constexpr size_t kTrFileNameSize = 256;

#pragma pack(push, 1)
struct _tr_store_data {
    uint32_t device_version;                   // COS version word of the module, as reported
    unsigned char device_sn[kTrDeviceSnSize];  // serial number of the module
    char finger_name[kTrFingerNameSize];       // UTF-8, NUL-terminated, zero-padded
    uint8_t record_type;                       // 1 slot index, 2 template data
    uint32_t data_length;                      // 4 for a slot index, else the template length
    unsigned char data[kTrRecordDataSize];     // slot index or template, zero-padded
};

// A record file with the user it belongs to (in memory only), and the directory entry it
// was read through: a linked user directory reaches one entry under two users, while a hard
// link is another entry, which outlives the removal of the first.
struct _tr_store_data_ex {
    char user_id[kTrUserIdSize];  // NUL-terminated directory name
    _tr_store_data store;
    uint64_t directory_device;
    uint64_t directory_inode;
    char file_name[kTrFileNameSize];  // NUL-terminated
};
#pragma pack(pop)

static_assert(sizeof(_tr_store_data) == 31273, "record file size");
static_assert(sizeof(_tr_store_data_ex) == 31801, "record with owner size");

#endif
