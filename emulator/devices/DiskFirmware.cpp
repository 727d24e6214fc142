#include "emulator/devices/DiskFirmware.h"

#include <algorithm>

#include "COSAPI/DeviceContext.h"
#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/ProtocolBytes.h"

namespace emu {

namespace {

constexpr uint8_t kWriteBuffer = 0x3B;
constexpr uint8_t kReadBuffer = 0x3C;
constexpr size_t kTrailerOffset = 508;
constexpr uint8_t kTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};
// Lead to data length, then the CRC.
constexpr size_t kHeaderSize = 8;
constexpr size_t kCrcSize = 2;

// The command in a deciphered sector, when its frame holds together.
std::optional<DiskCommand> commandIn(const Bytes& sector) {
    if (sector.size() != DiskFirmware::kSectorSize ||
        !std::equal(kTrailer, kTrailer + sizeof(kTrailer), sector.begin() + kTrailerOffset)) {
        return std::nullopt;
    }
    const size_t counted = protocol::readBE16(sector.data());
    const uint8_t* frame = sector.data() + 2;
    if (counted < kHeaderSize + kCrcSize || 2 + counted > kTrailerOffset || frame[0] != 0x55 ||
        frame[1] != 0xAA) {
        return std::nullopt;
    }
    const size_t n = protocol::readBE16(frame + 6);
    const size_t covered = counted - kCrcSize;
    if (n + kHeaderSize != covered ||
        protocol::crc16Kermit(frame, covered) != protocol::readBE16(frame + covered)) {
        return std::nullopt;
    }
    return DiskCommand{frame[3], Bytes(frame + kHeaderSize, frame + covered)};
}

}  // namespace

Bytes diskReplySector(const DiskAnswer& answer) {
    const size_t n = std::min(answer.data.size(), DiskFirmware::kMaxReplyData);
    Bytes sector = {0x55, 0xAA, 0x00, answer.command, 0x00, answer.status};
    protocol::appendBE16(sector, static_cast<uint16_t>(n));
    sector.insert(sector.end(), answer.data.begin(), answer.data.begin() + n);
    protocol::appendBE16(sector, protocol::crc16Kermit(sector.data(), sector.size()));
    sector.resize(kTrailerOffset, 0x00);
    sector.insert(sector.end(), kTrailer, kTrailer + sizeof(kTrailer));
    return sector;
}

Bytes diskBusySector() {
    Bytes sector(DiskFirmware::kSectorSize, 0x00);
    sector[1] = 0xD0;
    sector[3] = 0x01;
    return sector;
}

DiskFirmware::DiskFirmware(DiskHandler handler, std::optional<std::array<uint8_t, kKeySize>> key)
    : m_handler(std::move(handler)), m_key(key) {}

void DiskFirmware::receive(const _deviceContext& control, const Bytes& bytes,
                           std::vector<Bytes>& answers) {
    const size_t cdbLength = bytes.empty() ? 0 : bytes[0];
    if (cdbLength == 0 || bytes.size() < 1 + cdbLength) {
        ++m_refused;
        return;
    }
    const uint8_t operation = bytes[1];
    if (operation == kWriteBuffer && control.direction == devdir::WRITE) {
        write(Bytes(bytes.begin() + 1 + cdbLength, bytes.end()));
    } else if (operation == kReadBuffer && control.direction == devdir::BULK_READ) {
        read(answers);
    } else {
        ++m_refused;
    }
}

void DiskFirmware::write(const Bytes& sector) {
    m_pending.reset();
    const std::optional<DiskCommand> command = commandIn(cipher(sector, false));
    if (!command) {
        ++m_refused;
        return;
    }
    m_commands.push_back(*command);
    m_pending = cipher(diskReplySector(m_handler(*command)), true);
}

void DiskFirmware::read(std::vector<Bytes>& answers) {
    if (m_busy > 0) {
        --m_busy;
        ++m_busyAnswers;
        answers.push_back(cipher(diskBusySector(), true));
    } else if (m_pending) {
        answers.push_back(std::move(*m_pending));
        m_pending.reset();
    }
}

// Sectors that are no whole number of blocks stay as they are and fail the checks.
Bytes DiskFirmware::cipher(const Bytes& sector, bool encrypt) const {
    if (!m_key || sector.empty()) {
        return sector;
    }
    Bytes out(sector.size() + 1);
    size_t length = sector.size();
    if (CommUtil_aes256_ecb(m_key->data(), sector.data(), sector.size(), out.data(), &length, 0,
                            encrypt ? 1 : 0) != commutil::COMMUTIL_OK) {
        return sector;
    }
    out.resize(length);
    return out;
}

}  // namespace emu
