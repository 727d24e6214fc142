#ifndef TOOLS_COMMON_TESTFPMODULEREPLIES_H
#define TOOLS_COMMON_TESTFPMODULEREPLIES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/COSAPI.h"

// Readings of the raw module packets and the files the production procedures handle.
// Nothing is read beyond the bytes given.
namespace trftools::line {

constexpr size_t kPacketHeaderSize = 9;
constexpr size_t kPacketStatusOffset = 8;

// A request packet: EF 01 FF FF 00 00, the big-endian length of command and data, the
// command, the data.
std::vector<uint8_t> packet(uint8_t command, const std::vector<uint8_t>& data);

constexpr uint8_t kReadConfigCommand = 0x41;
constexpr uint8_t kReadSerialCommand = 0xA1;
constexpr uint8_t kWriteSerialCommand = 0xA2;
constexpr uint8_t kReadChannelIvCommand = 0xB1;

// A reply as received by sendPacket: never longer than its room.
struct RawReply {
    uint8_t bytes[1536] = {};
    unsigned long length = sizeof(bytes);
};
// Sends `request` as a raw module packet; the library's status.
COSAPI_RET sendPacket(void* handle, const std::vector<uint8_t>& request, RawReply* reply);
// packetData of the reply, printing why it cannot be used.
COSAPI_RET replyData(const RawReply& reply, const uint8_t** data, size_t* size);

// The module's firmware log: read in kLogBlocks blocks of kLogBlockSize bytes, cleared by
// writing the serial number back as it was read.
constexpr size_t kLogBlocks = 64;
constexpr size_t kLogBlockSize = 1024;
// The request for block `block` of the log.
std::vector<uint8_t> logBlockRequest(size_t block);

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

// The version line of the result file: "0", COS version bytes 1 to 3 in hex, "_", the
// first two bytes of the second module-information field as they are (a zero byte
// included, so the line keeps its length).
std::string versionLine(const _COSAPI_DevInfo& info);

}  // namespace trftools::line

#endif
