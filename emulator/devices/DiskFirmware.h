#ifndef EMULATOR_DEVICES_DISKFIRMWARE_H
#define EMULATOR_DEVICES_DISKFIRMWARE_H

#include <array>
#include <functional>
#include <optional>
#include <vector>

#include "emulator/devices/MessageDevice.h"

namespace emu {

// A command as the disk's controller reads it from a sector.
struct DiskCommand {
    uint8_t command = 0;
    Bytes data;
};

// The controller's answer: the command byte it names, its status and data (at most
// DiskFirmware::kMaxReplyData bytes; more are cut).
struct DiskAnswer {
    uint8_t command = 0;
    uint8_t status = 0;
    Bytes data;
};

using DiskHandler = std::function<DiskAnswer(const DiskCommand&)>;

// The secure controller of a USB disk behind its vendor SCSI tunnel. Each call carries
// the length byte of a CDB, the CDB and the data phase. WRITE BUFFER (0x3B) in direction
// 1 brings a 512-byte command sector: with a channel key it is deciphered (AES-256-ECB),
// then its length, lead, CRC and trailer are checked; a proper sector goes to the
// handler, any other is counted and left unanswered. READ BUFFER (0x3C) in direction 2
// reads the answer as a sector, enciphered under the key, or the not-ready sector while
// the disk is told to be busy.
class DiskFirmware : public DeviceFirmware {
  public:
    static constexpr size_t kSectorSize = 512;
    static constexpr size_t kMaxReplyData = 498;
    static constexpr size_t kKeySize = 32;

    // Plain sectors without a key.
    DiskFirmware(DiskHandler handler, std::optional<std::array<uint8_t, kKeySize>> key);

    void receive(const _deviceContext& control, const Bytes& bytes,
                 std::vector<Bytes>& answers) override;

    // The next `times` reads answer "not ready".
    void answerBusy(size_t times) { m_busy = times; }

    const std::vector<DiskCommand>& commands() const { return m_commands; }
    size_t refusedSectors() const { return m_refused; }
    size_t busyAnswers() const { return m_busyAnswers; }

  private:
    void write(const Bytes& sector);
    void read(std::vector<Bytes>& answers);
    Bytes cipher(const Bytes& sector, bool encrypt) const;

    DiskHandler m_handler;
    std::optional<std::array<uint8_t, kKeySize>> m_key;
    std::optional<Bytes> m_pending;
    std::vector<DiskCommand> m_commands;
    size_t m_busy = 0;
    size_t m_busyAnswers = 0;
    size_t m_refused = 0;
};

// The sector a disk answers with, before the channel cipher.
Bytes diskReplySector(const DiskAnswer& answer);

// The not-ready sector.
Bytes diskBusySector();

}  // namespace emu

#endif
