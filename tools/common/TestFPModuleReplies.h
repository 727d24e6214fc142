#ifndef TOOLS_COMMON_TESTFPMODULEREPLIES_H
#define TOOLS_COMMON_TESTFPMODULEREPLIES_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "COSAPI/COSAPI.h"

// Readings of the raw module packets and the files the production procedures handle.
// Nothing is read beyond the bytes given.
namespace trftools::line {

constexpr size_t kPacketHeaderSize = 9;
constexpr size_t kPacketStatusOffset = 8;

// The data of a reply packet: what its length field announces, as far as the bytes
// received hold it. RECEIVE_DATA_INVALID for a reply shorter than its header,
// DEV_RUN_COMMAND_FAIL for a status other than success.
COSAPI_RET packetData(const uint8_t* reply, size_t length, const uint8_t** data, size_t* size);

// The 16-byte number at reply offset 15 of the serial-number read, or
// RECEIVE_DATA_INVALID when the reply does not hold all of it.
constexpr size_t kSerialSize = 16;
COSAPI_RET serialInReply(const uint8_t* reply, size_t length, uint8_t* serial);

// What the configuration read tells of a module.
enum class ConfigVerdict { OK, SHORT, FAILED_STATUS, BLANK, LDO_OUT_OF_RANGE };
ConfigVerdict judgeConfiguration(const uint8_t* reply, size_t length);

// The serial path of the 1025-byte configuration file (the text from byte 1); a longer
// file is read no further than that size.
constexpr size_t kConfigFileSize = 1025;
std::string serialPathOf(const uint8_t* config, size_t length);

}  // namespace trftools::line

#endif
