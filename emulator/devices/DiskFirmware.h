#ifndef EMULATOR_DEVICES_DISKFIRMWARE_H
#define EMULATOR_DEVICES_DISKFIRMWARE_H

#include <array>
#include <functional>
#include <memory>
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

// A 32-byte channel key as the disk's controller holds it.
using DiskKey = std::array<uint8_t, 32>;
DiskKey diskKey(const unsigned char* key);

// What stands behind the disk's controller: the commands of framed sectors, the reads
// that find no command waiting, and the bare data phases of the operations' own CDBs.
class DiskController {
  public:
    virtual ~DiskController() = default;
    virtual DiskAnswer answer(const DiskCommand& command) = 0;
    // A framed read with no command waiting; none: nothing is answered.
    virtual std::optional<DiskAnswer> poll() { return std::nullopt; }
    // Whether the data phase under `cdb` travels under the channel key.
    virtual bool enciphered(const Bytes&) const { return true; }
    // A data phase written under `cdb`; false: refused.
    virtual bool write(const Bytes&, const Bytes&) { return false; }
    // The data phase read under `cdb`; none: refused.
    virtual std::optional<Bytes> read(const Bytes&) { return std::nullopt; }
};

// The secure controller of a USB disk behind its vendor SCSI tunnel. Each call carries
// the length byte of a CDB, the CDB and the data phase. The tunnel's WRITE BUFFER
// (3B 02 05) in direction 1 brings a 512-byte command sector: with a channel key it is
// deciphered (AES-256-ECB), then its length, lead, CRC and trailer are checked; a proper
// sector goes to the controller, any other is counted and left unanswered. The tunnel's
// READ BUFFER (3C 01 05) in direction 2 reads the answer as a sector, enciphered under
// the key, the not-ready sector while the disk is told to be busy, or, with no answer
// waiting, what the controller's poll gives. Every other CDB carries a bare data phase
// to or from the controller, under the key where the controller says so; what the
// controller refuses is counted and, for a read, left unanswered.
class DiskFirmware : public DeviceFirmware {
  public:
    static constexpr size_t kSectorSize = 512;
    static constexpr size_t kMaxReplyData = 498;

    // Plain sectors without a key.
    DiskFirmware(DiskHandler handler, std::optional<DiskKey> key);
    DiskFirmware(std::shared_ptr<DiskController> controller, std::optional<DiskKey> key);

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
    void bare(const _deviceContext& control, const Bytes& cdb, const Bytes& data,
              std::vector<Bytes>& answers);
    Bytes cipher(const Bytes& sector, bool encrypt) const;

    std::shared_ptr<DiskController> m_controller;
    std::optional<DiskKey> m_key;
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
