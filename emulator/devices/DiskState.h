#ifndef EMULATOR_DEVICES_DISKSTATE_H
#define EMULATOR_DEVICES_DISKSTATE_H

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "emulator/devices/DiskFirmware.h"

namespace emu {

// How a disk reads the query byte of a lock-status query and the operation byte of a
// lock sector. Single: one protected partition, FE 02 locks and FE 01 unlocks it.
// Type3: query 1 or 2 reads partition 1, 3 reads partition 2. Numbered: query 1 or 2
// reads that partition. Type3 and Numbered lock every partition with FE 02 and unlock
// partition p with FE, p - 1.
enum class DiskLockForm { Single, Type3, Numbered };

// One partition as the disk keeps it; `extra` goes out only in the Vexo partition sector.
struct DiskPartition {
    uint32_t index = 0;
    uint32_t attribute = 0;
    uint64_t start = 0;
    uint64_t count = 0;
    std::array<uint8_t, 16> extra{};
};

struct DiskSetup {
    // The PIN type byte leads the data of the PIN commands (the VRKO disk).
    bool pinTypeByte = false;
    // The tries a PIN starts with and regains when it is verified.
    uint8_t pinRetries = 5;
    DiskLockForm lockForm = DiskLockForm::Single;
    std::vector<DiskPartition> partitions;
    // Sectors of the block store; the secure disk's data begins at sector 0x80000.
    uint64_t blockSectors = 0x80000 + 0x800;
    uint32_t isoSectors = 128;
    uint8_t fingerSlots = 10;
    // Touches of a finger that an enrolment takes.
    unsigned enrolTouches = 3;
    // The serial number in the loader's flash.
    Bytes serial;
};

// A small model of a USB disk with a secure controller, its fingerprint sensor and its
// boot loader: PINs with retry counts, partition locks, the partition table, a RAM
// block store, the ISO area, enrolled fingers and their name area, and loader flash.
// Its answers carry the command byte with bit 7 set and the status bytes of the disk
// families. Ranges outside a store are refused, as are sectors past 32 bits.
class DiskState : public DiskController {
  public:
    static constexpr size_t kSector = 512;
    static constexpr size_t kNameArea = 200 * 33;
    static constexpr uint32_t kFlashSize = 0x80000;
    static constexpr uint32_t kFlashPage = 0x1000;
    static constexpr uint32_t kSerialAddress = 0x79000;
    // The user firmware's pages, which the loader's clear form erases.
    static constexpr uint32_t kUserFirmwareEnd = 0x21000;

    enum Status : uint8_t {
        OK = 0x00,
        STORAGE_FULL = 0x08,
        IN_DATA_INVALID = 0x0B,
        PIN_VERIFY_FAIL = 0x0D,
        COMMAND_INVALID = 0x0E,
        STATE = 0x0F,
        GOOD_FINGER = 0x21,
        WAITING = 0x25,
    };
    // What the last "leave the loader" command asked for.
    enum class LoaderExit { None, UserFirmware, Reboot };

    explicit DiskState(DiskSetup setup);

    DiskAnswer answer(const DiskCommand& command) override;
    std::optional<DiskAnswer> poll() override;
    bool enciphered(const Bytes& cdb) const override;
    bool write(const Bytes& cdb, const Bytes& data) override;
    std::optional<Bytes> read(const Bytes& cdb) override;

    void setPin(uint8_t type, Bytes value);
    // The finger on the sensor; none: the sensor is empty.
    void presentFinger(std::optional<int> finger) { m_finger = finger; }

    uint8_t retries(uint8_t type) const;
    bool locked(int partition) const { return m_locked.at(partition - 1); }
    const std::vector<DiskPartition>& partitions() const { return m_setup.partitions; }
    std::optional<int> fingerIn(uint8_t slot) const;
    const Bytes& flash() const { return m_flash; }
    LoaderExit loaderExit() const { return m_exit; }

  private:
    struct Pin {
        Bytes value;
        uint8_t retries = 0;
        bool verified = false;
    };
    enum class Operation { None, Enrol, Verify };
    // Sectors kept only once written; the rest read as zeros.
    struct SectorStore {
        uint64_t sectors = 0;
        std::map<uint64_t, Bytes> written;
    };

    // Framed commands.
    DiskAnswer pinState(uint8_t command, const Bytes& data);
    DiskAnswer pinInfo(uint8_t command, const Bytes& data);
    DiskAnswer verifyPin(uint8_t command, const Bytes& data);
    DiskAnswer changePin(uint8_t command, const Bytes& data);
    DiskAnswer reloadPin(uint8_t command, const Bytes& data);
    DiskAnswer checkPin(uint8_t command, uint8_t type, const Bytes& value);
    DiskAnswer startEnrolment(uint8_t command, const Bytes& data);
    DiskAnswer startVerification(uint8_t command);
    DiskAnswer deleteFingers(uint8_t command, const Bytes& data);
    DiskAnswer listFingers(uint8_t command) const;
    DiskAnswer fingerState(uint8_t command, uint8_t slot) const;
    DiskAnswer readNames(uint8_t command, const Bytes& data) const;
    DiskAnswer writeNames(uint8_t command, const Bytes& data);
    bool anyPinVerified() const;
    std::optional<uint8_t> freeSlot() const;

    // Bare sectors and the loader.
    std::optional<Bytes> lockStatus(uint8_t query) const;
    bool lockSector(const Bytes& sector);
    Bytes partitionSector(bool vexo) const;
    bool writePartitions(const Bytes& sector);
    static bool writeSectors(SectorStore& store, const Bytes& cdb, const Bytes& data);
    static std::optional<Bytes> readSectors(const SectorStore& store, const Bytes& cdb);
    bool loaderWrite(const Bytes& cdb, const Bytes& data);
    std::optional<Bytes> loaderRead(const Bytes& cdb) const;
    bool erasePage(uint32_t address);

    DiskSetup m_setup;
    std::map<uint8_t, Pin> m_pins;
    std::array<bool, 2> m_locked{true, true};
    SectorStore m_blocks;
    SectorStore m_iso;
    std::map<uint8_t, int> m_fingers;
    std::set<uint8_t> m_matched;
    Bytes m_names;
    Operation m_operation = Operation::None;
    std::optional<uint8_t> m_enrolSlot;
    unsigned m_touches = 0;
    std::optional<int> m_finger;
    Bytes m_flash;
    LoaderExit m_exit = LoaderExit::None;
};

}  // namespace emu

#endif
