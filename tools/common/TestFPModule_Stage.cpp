/*
 * Keeps the progress of a G742 firmware replacement in a small file, so that it survives between
 * runs of the program. A record of stage, flag and path is turned into a fixed byte layout by
 * encode and back by decode, and the setter and getter move those bytes through writeFile and
 * readFile. When the file cannot be opened, the getter writes a first record itself, so a first
 * run starts at clearing.
 */
#include <cstdio>
#include <cstring>

#include "tools/common/TestFPModuleUpdate.h"
#include "tools/common/TestUtil.h"

namespace trftools {

namespace {

constexpr char kStageFile[] = "fpcos/download_stage";
constexpr char kDefaultSerialPath[] = "/dev/ttyAMA1";
constexpr size_t kStageRecordSize = sizeof(_updateContext);
constexpr size_t kFlagOffset = 4;
constexpr size_t kPathOffset = 5;

// The stage goes out lowest byte first, so the file does not depend on the machine's byte order:
// 0x00000102 becomes 02 01 00 00. The flag follows at offset 4 and the path at offset 5.
void encode(const _updateContext& record, uint8_t (&bytes)[kStageRecordSize]) {
    for (size_t i = 0; i < 4; ++i) {
        bytes[i] = static_cast<uint8_t>(record.stage >> (8 * i));
    }
    bytes[kFlagOffset] = record.flag;
    memcpy(bytes + kPathOffset, record.path, sizeof(record.path));
}

void decode(const uint8_t (&bytes)[kStageRecordSize], _updateContext* record) {
    record->stage = 0;
    for (size_t i = 0; i < 4; ++i) {
        record->stage |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    record->flag = bytes[kFlagOffset];
    memcpy(record->path, bytes + kPathOffset, sizeof(record->path));
    // The bytes come from a file, so the last path byte is forced to zero and later string use
    // stays inside the array.
    record->path[sizeof(record->path) - 1] = '\0';
}

}  // namespace

const char* getStageString(uint32_t stage) {
    switch (stage) {
        case STAGE_CLEAR_FIRMWARE:
            return "clear firmware";
        case STAGE_DOWNLOAD_FIRMWARE:
            return "download firmware";
        case STAGE_RESET_FIRMWARE:
            return "reset firmware";
        default:
            return "unknown stage";
    }
}

// The record is replaced whole, so a stage file is never left half written.
COSAPI_RET test_g742_set_stage(const _updateContext* record, const char* directory) {
    if (record == nullptr || directory == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    char path[kProcedurePathSize];
    const COSAPI_RET ret = procedurePath(directory, kStageFile, path);
    if (ret != cosret::OK) {
        return ret;
    }
    uint8_t bytes[kStageRecordSize];
    encode(*record, bytes);
    return writeFile(path, bytes, sizeof(bytes));
}

// A stage file of another size is not a record and is left alone.
COSAPI_RET test_g742_get_stage(_updateContext* record, const char* directory) {
    if (record == nullptr || directory == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    char path[kProcedurePathSize];
    COSAPI_RET ret = procedurePath(directory, kStageFile, path);
    if (ret != cosret::OK) {
        return ret;
    }
    FILE* probe = std::fopen(path, "rb");
    if (probe == nullptr) {
        *record = _updateContext{};
        record->stage = STAGE_CLEAR_FIRMWARE;
        record->flag = 1;
        // sizeof counts the terminator, so 13 bytes are copied.
        memcpy(record->path, kDefaultSerialPath, sizeof(kDefaultSerialPath));
        return test_g742_set_stage(record, directory);
    }
    std::fclose(probe);
    uint8_t bytes[kStageRecordSize];
    // Holds the capacity going in and the number of bytes read coming out.
    size_t length = sizeof(bytes);
    ret = readFile(path, bytes, &length);
    if (ret == cosret::BUFFER_TOO_SMALL || (ret == cosret::OK && length != sizeof(bytes))) {
        return cosret::IN_DATA_INVALID;
    }
    if (ret == cosret::OK) {
        decode(bytes, record);
    }
    return ret;
}

}  // namespace trftools
