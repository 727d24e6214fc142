#include <algorithm>
#include <cstring>

#include "tools/common/TestFPModuleReplies.h"

namespace trftools::line {

namespace {

constexpr size_t kLengthOffset = 6;
constexpr size_t kSerialOffset = 15;
constexpr size_t kConfigMinimum = 16;
constexpr size_t kConfigBytes = 7;
constexpr uint8_t kLdoLowest = 6;
constexpr uint8_t kLdoHighest = 13;

}  // namespace

COSAPI_RET packetData(const uint8_t* reply, size_t length, const uint8_t** data, size_t* size) {
    if (reply == nullptr || data == nullptr || size == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if (length < kPacketHeaderSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    if (reply[kPacketStatusOffset] != 0) {
        return cosret::DEV_RUN_COMMAND_FAIL;
    }
    const size_t announced =
        (static_cast<size_t>(reply[kLengthOffset]) << 8) | reply[kLengthOffset + 1];
    *data = reply + kPacketHeaderSize;
    *size = announced == 0 ? 0 : std::min(announced - 1, length - kPacketHeaderSize);
    return cosret::OK;
}

COSAPI_RET serialInReply(const uint8_t* reply, size_t length, uint8_t* serial) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    const COSAPI_RET ret = packetData(reply, length, &data, &size);
    if (ret != cosret::OK || serial == nullptr) {
        return ret != cosret::OK ? ret : cosret::ARGUMENTBAD;
    }
    if (kPacketHeaderSize + size < kSerialOffset + kSerialSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    memcpy(serial, reply + kSerialOffset, kSerialSize);
    return cosret::OK;
}

ConfigVerdict judgeConfiguration(const uint8_t* reply, size_t length) {
    if (reply == nullptr || length < kConfigMinimum) {
        return ConfigVerdict::SHORT;
    }
    if (reply[kPacketStatusOffset] != 0) {
        return ConfigVerdict::FAILED_STATUS;
    }
    const uint8_t* config = reply + kPacketHeaderSize;
    const auto all = [config](uint8_t value) {
        return std::all_of(config, config + kConfigBytes,
                           [value](uint8_t b) { return b == value; });
    };
    if (all(0x00) || all(0xFF)) {
        return ConfigVerdict::BLANK;
    }
    return config[0] < kLdoLowest || config[0] > kLdoHighest ? ConfigVerdict::LDO_OUT_OF_RANGE
                                                             : ConfigVerdict::OK;
}

std::string serialPathOf(const uint8_t* config, size_t length) {
    const size_t used = std::min(length, kConfigFileSize);
    if (config == nullptr || used < 2) {
        return std::string();
    }
    const char* text = reinterpret_cast<const char*>(config + 1);
    return std::string(text, strnlen(text, used - 1));
}

}  // namespace trftools::line
