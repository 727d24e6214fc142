/*
 * Builds request packets for the module's line protocol and takes replies apart. packet frames a
 * command, sendPacket exchanges it, and packetData is the common check of length and status that
 * replyData and serialInReply build on. The remaining functions interpret particular contents: the
 * configuration, the serial port path in a configuration file and the version line. Apart from
 * sendPacket and the messages of replyData, they work only on the buffers they are given.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/common/TestFPModuleReplies.h"

namespace trftools::line {

namespace {

// First of the two length bytes, high byte first, in requests and replies alike.
constexpr size_t kLengthOffset = 6;
// Counted from the start of the packet, not from the start of its data.
constexpr size_t kSerialOffset = 15;
// The second module-information field within the device information's serial number.
constexpr size_t kModuleInfoOffset = 16;
// Nine header bytes and the seven configuration bytes judged below.
constexpr size_t kConfigMinimum = 16;
constexpr size_t kConfigBytes = 7;
// Both limits are themselves allowed values.
constexpr uint8_t kLdoLowest = 6;
constexpr uint8_t kLdoHighest = 13;
constexpr uint8_t kReadLogCommand = 0xA4;

}  // namespace

std::vector<uint8_t> packet(uint8_t command, const std::vector<uint8_t>& data) {
    // The length field counts the command byte as well: no data gives 1, four bytes of data give
    // 5. It has two bytes, so data must stay below 65535 bytes.
    const size_t length = data.size() + 1;
    const uint8_t head[kPacketHeaderSize] = {0xEF,
                                             0x01,
                                             0xFF,
                                             0xFF,
                                             0x00,
                                             0x00,
                                             static_cast<uint8_t>(length >> 8),
                                             static_cast<uint8_t>(length),
                                             command};
    // Sized first: GCC 12 at -O3 misreads an insert after an initialiser list.
    std::vector<uint8_t> bytes(kPacketHeaderSize + data.size());
    std::copy(head, head + kPacketHeaderSize, bytes.begin());
    std::copy(data.begin(), data.end(), bytes.begin() + kPacketHeaderSize);
    return bytes;
}

std::vector<uint8_t> logBlockRequest(size_t block) {
    // Sent as two bytes, high byte first, so the block number must keep this offset below 65536.
    const size_t offset = block * kLogBlockSize;
    return packet(kReadLogCommand,
                  {static_cast<uint8_t>(offset >> 8), static_cast<uint8_t>(offset),
                   static_cast<uint8_t>(kLogBlockSize >> 8), static_cast<uint8_t>(kLogBlockSize)});
}

// On success the data pointer refers into the reply itself, so the buffer must outlive its use. On
// an error both outputs stay as they were.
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
    // The announced length includes the status byte, hence the minus one, and zero is handled
    // apart so it cannot wrap around. If 5 is announced but only two bytes follow the header, the
    // size is 2.
    const size_t announced =
        (static_cast<size_t>(reply[kLengthOffset]) << 8) | reply[kLengthOffset + 1];
    *data = reply + kPacketHeaderSize;
    *size = announced == 0 ? 0 : std::min(announced - 1, length - kPacketHeaderSize);
    return cosret::OK;
}

COSAPI_RET sendPacket(void* handle, const std::vector<uint8_t>& request, RawReply* reply) {
    reply->length = sizeof(reply->bytes);
    const COSAPI_RET ret =
        COSAPI_SendCommandEx(handle, nullptr, CMDSET_TYPE_SMODULEBIN, request.data(),
                             request.size(), reply->bytes, &reply->length);
    // Capped even after an error, so the length can be trusted as a limit on the bytes array.
    reply->length = std::min<unsigned long>(reply->length, sizeof(reply->bytes));
    return ret;
}

// Adds the operator's message to packetData. Reading the status byte is valid because that error
// is returned only after the header length was checked.
COSAPI_RET replyData(const RawReply& reply, const uint8_t** data, size_t* size) {
    const COSAPI_RET ret = packetData(reply.bytes, reply.length, data, size);
    if (ret == cosret::RECEIVE_DATA_INVALID) {
        std::puts("接收的数据格式有误");
    } else if (ret == cosret::DEV_RUN_COMMAND_FAIL) {
        std::printf("指令执行失败，status = 0x%x\n", reply.bytes[kPacketStatusOffset]);
    }
    return ret;
}

COSAPI_RET serialInReply(const uint8_t* reply, size_t length, uint8_t* serial) {
    const uint8_t* data = nullptr;
    size_t size = 0;
    const COSAPI_RET ret = packetData(reply, length, &data, &size);
    if (ret != cosret::OK || serial == nullptr) {
        return ret != cosret::OK ? ret : cosret::ARGUMENTBAD;
    }
    // The serial number must lie wholly within the data that was both announced and received.
    if (kPacketHeaderSize + size < kSerialOffset + kSerialSize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    memcpy(serial, reply + kSerialOffset, kSerialSize);
    return cosret::OK;
}

// The length is checked first, since the later tests read the status and seven configuration
// bytes.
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
    // Tested before the range, because a blank configuration starts with 0 or 255 and would
    // otherwise be reported as LDO_OUT_OF_RANGE.
    if (all(0x00) || all(0xFF)) {
        return ConfigVerdict::BLANK;
    }
    return config[0] < kLdoLowest || config[0] > kLdoHighest ? ConfigVerdict::LDO_OUT_OF_RANGE
                                                             : ConfigVerdict::OK;
}

std::string serialPathOf(const uint8_t* config, size_t length) {
    // Text starts at the second byte, so fewer than two bytes hold no path. It ends at the first
    // zero byte or at the limit, and needs no terminator.
    const size_t used = std::min(length, kConfigFileSize);
    if (config == nullptr || used < 2) {
        return std::string();
    }
    const char* text = reinterpret_cast<const char*>(config + 1);
    return std::string(text, strnlen(text, used - 1));
}

std::string versionLine(const _COSAPI_DevInfo& info) {
    char line[64];
    // COS bytes 01, 02 and 0A with the characters A and B give 012A_AB. The bytes are not padded,
    // so a value of 10 hexadecimal or more takes two digits.
    const int length = std::snprintf(line, sizeof(line), "0%X%X%X_%c%c", info.pbCOSVersion[1],
                                     info.pbCOSVersion[2], info.pbCOSVersion[3],
                                     info.pbSerialNumber[kModuleInfoOffset],
                                     info.pbSerialNumber[kModuleInfoOffset + 1]);
    // snprintf returns a negative value on failure, which becomes an empty string here.
    return std::string(line, static_cast<size_t>(std::max(length, 0)));
}

}  // namespace trftools::line
