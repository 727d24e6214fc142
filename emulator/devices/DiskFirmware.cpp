/*
 * Emulates the transport of a disk: it cuts each transfer into CDB and data, and sends framed
 * sectors and bare data phases down separate paths. A framed write is deciphered, checked and
 * answered at once, and the finished reply sector waits in m_pending for a later read. Bare phases
 * go straight to the controller. Both paths share the channel cipher and the count of refused
 * transfers.
 */
#include "emulator/devices/DiskFirmware.h"

#include <algorithm>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/DeviceIoControl.h"
#include "COSAPI/protocol/Crc16.h"
#include "COSAPI/protocol/ProtocolBytes.h"

namespace emu {

namespace {

// The tunnel CDBs begin WRITE BUFFER mode 2 and READ BUFFER mode 1, buffer 5.
constexpr uint8_t kTunnelWrite[3] = {0x3B, 0x02, 0x05};
constexpr uint8_t kTunnelRead[3] = {0x3C, 0x01, 0x05};
constexpr size_t kTrailerOffset = 508;
constexpr uint8_t kTrailer[4] = {0xF6, 0x28, 0x55, 0xAA};
// Lead to data length, then the CRC.
constexpr size_t kHeaderSize = 8;
constexpr size_t kCrcSize = 2;

// The command in a deciphered sector, when its frame holds together.
std::optional<DiskCommand> commandIn(const Bytes& sector) {
    // The exact size makes the fixed offsets below valid to read.
    if (sector.size() != DiskFirmware::kSectorSize ||
        !std::equal(kTrailer, kTrailer + sizeof(kTrailer), sector.begin() + kTrailerOffset)) {
        return std::nullopt;
    }
    const size_t counted = protocol::readBE16(sector.data());
    const uint8_t* frame = sector.data() + 2;
    // The leading count covers the frame from its lead through the CRC but not its own two bytes,
    // and the frame may not reach into the trailer.
    if (counted < kHeaderSize + kCrcSize || 2 + counted > kTrailerOffset || frame[0] != 0x55 ||
        frame[1] != 0xAA) {
        return std::nullopt;
    }
    const size_t n = protocol::readBE16(frame + 6);
    const size_t covered = counted - kCrcSize;
    // Both lengths must agree: three data bytes give n = 3, covered = 11 and counted = 13. The CRC
    // covers header and data.
    if (n + kHeaderSize != covered ||
        protocol::crc16Kermit(frame, covered) != protocol::readBE16(frame + covered)) {
        return std::nullopt;
    }
    return DiskCommand{frame[3], Bytes(frame + kHeaderSize, frame + covered)};
}

bool begins(const Bytes& cdb, const uint8_t (&prefix)[3]) {
    return cdb.size() >= sizeof(prefix) && std::equal(prefix, prefix + sizeof(prefix), cdb.begin());
}

// The controller of a disk that answers each command through one function.
class HandlerController : public DiskController {
  public:
    // Only framed commands reach the handler; polls and bare data phases keep the base class's
    // defaults, which answer nothing or refuse.
    explicit HandlerController(DiskHandler handler) : m_handler(std::move(handler)) {}
    DiskAnswer answer(const DiskCommand& command) override { return m_handler(command); }

  private:
    DiskHandler m_handler;
};

}  // namespace

// The pointer must lead to at least 32 readable bytes.
DiskKey diskKey(const unsigned char* key) {
    DiskKey copy{};
    std::copy(key, key + copy.size(), copy.begin());
    return copy;
}

// Unlike a command, a reply has no count before its lead. With the largest data, 8 header bytes,
// 498 data bytes and 2 CRC bytes end exactly at 508, where the trailer starts.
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

// This sector carries neither lead nor trailer, so it cannot pass for a framed reply.
Bytes diskBusySector() {
    Bytes sector(DiskFirmware::kSectorSize, 0x00);
    sector[1] = 0xD0;
    sector[3] = 0x01;
    return sector;
}

DiskFirmware::DiskFirmware(DiskHandler handler, std::optional<DiskKey> key)
    : m_controller(std::make_shared<HandlerController>(std::move(handler))), m_key(key) {}

DiskFirmware::DiskFirmware(std::shared_ptr<DiskController> controller, std::optional<DiskKey> key)
    : m_controller(std::move(controller)), m_key(key) {}

void DiskFirmware::receive(const _deviceContext& control, const Bytes& bytes,
                           std::vector<Bytes>& answers) {
    const size_t cdbLength = bytes.empty() ? 0 : bytes[0];
    // The first byte does not count itself: a length of 16 needs at least 17 bytes.
    if (cdbLength == 0 || bytes.size() < 1 + cdbLength) {
        ++m_refused;
        return;
    }
    const Bytes cdb(bytes.begin() + 1, bytes.begin() + 1 + cdbLength);
    const Bytes data(bytes.begin() + 1 + cdbLength, bytes.end());
    // The direction must match as well; a tunnel CDB sent the wrong way is handled as a bare one.
    if (begins(cdb, kTunnelWrite) && control.direction == devdir::WRITE) {
        write(data);
    } else if (begins(cdb, kTunnelRead) && control.direction == devdir::BULK_READ) {
        read(answers);
    } else {
        bare(control, cdb, data, answers);
    }
}

void DiskFirmware::bare(const _deviceContext& control, const Bytes& cdb, const Bytes& data,
                        std::vector<Bytes>& answers) {
    // Asked once, so that the same choice governs deciphering a write and enciphering a read.
    const bool keyed = m_controller->enciphered(cdb);
    if (control.direction == devdir::WRITE) {
        if (!m_controller->write(cdb, keyed ? cipher(data, false) : data)) {
            ++m_refused;
        }
        return;
    }
    std::optional<Bytes> answer;
    if (control.direction == devdir::BULK_READ) {
        answer = m_controller->read(cdb);
    }
    if (!answer) {
        ++m_refused;
        return;
    }
    answers.push_back(keyed ? cipher(*answer, true) : std::move(*answer));
}

void DiskFirmware::write(const Bytes& sector) {
    // Cleared before the checks, so a refused sector cannot leave the previous command's answer
    // for the next read.
    m_pending.reset();
    const std::optional<DiskCommand> command = commandIn(cipher(sector, false));
    if (!command) {
        ++m_refused;
        return;
    }
    m_commands.push_back(*command);
    m_pending = cipher(diskReplySector(m_controller->answer(*command)), true);
}

void DiskFirmware::read(std::vector<Bytes>& answers) {
    // Busy answers go first and leave a waiting reply in place for the read after them.
    if (m_busy > 0) {
        --m_busy;
        ++m_busyAnswers;
        answers.push_back(cipher(diskBusySector(), true));
    } else if (m_pending) {
        answers.push_back(std::move(*m_pending));
        m_pending.reset();
    } else if (const std::optional<DiskAnswer> polled = m_controller->poll()) {
        // Replies from m_pending were enciphered when made; a polled one is enciphered here.
        answers.push_back(cipher(diskReplySector(*polled), true));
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
