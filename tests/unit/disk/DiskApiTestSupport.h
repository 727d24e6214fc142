#ifndef TESTS_UNIT_DISK_DISKAPITESTSUPPORT_H
#define TESTS_UNIT_DISK_DISKAPITESTSUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/DeviceIo.h"
#include "COSAPI/protocol/DiskChannelKeys.h"
#include "emulator/devices/DiskFirmware.h"
#include "emulator/devices/DiskState.h"
#include "tests/unit/transport/DeviceTestSupport.h"

// Tests of the disk API objects over an emulated disk behind the message link.
namespace disktest {

using devicetest::Bytes;
using devicetest::callsIn;
using devicetest::hex;
using devicetest::ToHex;

inline const Bytes kPin = hex("31323334");
// The commands that open the secure channel and lock the volume.
inline const Bytes kChannelCdb = hex("3B030500000000000000000000014F00");
inline const Bytes kLockCdb = hex("3B090300000000000100000000004F00");

inline const emu::DiskKey kTRKey = emu::diskKey(disk_family::kSafeDiskChannelKey);
inline const emu::DiskKey kVexoKey = emu::diskKey(disk_family::kVexoChannelKey);

// `data` under AES-256-ECB with `key`, no padding.
inline Bytes aes(const unsigned char* key, const Bytes& data, bool encrypt) {
    Bytes out(data.size() + 16);
    size_t length = out.size();
    EXPECT_EQ(
        CommUtil_aes256_ecb(key, data.data(), data.size(), out.data(), &length, 0, encrypt ? 1 : 0),
        commutil::COMMUTIL_OK);
    out.resize(length);
    return out;
}

// A zero sector with `bytes` at `at`.
inline Bytes sectorWith(size_t at, const Bytes& bytes) {
    Bytes sector(512, 0x00);
    std::copy(bytes.begin(), bytes.end(), sector.begin() + static_cast<ptrdiff_t>(at));
    return sector;
}

// A bare data phase as the host sent it: the CDB and the sector (as on the wire).
struct Phase {
    Bytes cdb;
    Bytes data;
};

inline Phase phaseOf(const emu::HostCall& call) {
    const size_t n = call.out.empty() ? 0 : call.out[0];
    return Phase{Bytes(call.out.begin() + 1, call.out.begin() + 1 + n),
                 Bytes(call.out.begin() + 1 + n, call.out.end())};
}

// The host's writes and reads, in order, that do not go through the command tunnel.
inline std::vector<Phase> barePhases(const emu::MessageDevice& link, int32_t direction) {
    std::vector<Phase> found;
    for (const emu::HostCall& call : callsIn(link, direction)) {
        Phase phase = phaseOf(call);
        if (phase.cdb.size() == 16 && phase.cdb[13] == 0x01 && phase.cdb[14] == 0x4F &&
            phase.cdb[2] == 0x05 && (phase.cdb[1] == 0x01 || phase.cdb[1] == 0x02)) {
            continue;
        }
        found.push_back(std::move(phase));
    }
    return found;
}

// A disk whose framed commands go to `onCommand` (by default the PIN model of the
// emulated disk) and whose bare sectors are served from `sectors` by CDB. Writes are
// kept as the controller received them; `keyed` tells which data phases travel under
// the channel key.
class ScriptedDisk : public emu::DiskController {
  public:
    explicit ScriptedDisk(emu::DiskSetup setup = {}) : state(std::move(setup)) {}

    emu::DiskAnswer answer(const emu::DiskCommand& command) override {
        return onCommand ? onCommand(command) : state.answer(command);
    }
    // Reads with no command waiting: the emulated disk's running operation.
    std::optional<emu::DiskAnswer> poll() override {
        return onCommand ? std::nullopt : state.poll();
    }
    bool enciphered(const Bytes& cdb) const override { return keyed(cdb); }
    bool write(const Bytes& cdb, const Bytes& data) override {
        written.push_back(Phase{cdb, data});
        return true;
    }
    std::optional<Bytes> read(const Bytes& cdb) override {
        if (afterRead) {
            afterRead(cdb);
        }
        const auto found = sectors.find(cdb);
        if (found == sectors.end()) {
            return std::nullopt;
        }
        return found->second;
    }

    emu::DiskState state;
    std::function<emu::DiskAnswer(const emu::DiskCommand&)> onCommand;
    std::function<bool(const Bytes&)> keyed = [](const Bytes& cdb) { return cdb[0] == 0x3B; };
    std::map<Bytes, Bytes> sectors;
    // Called at each bare read, before it is answered.
    std::function<void(const Bytes&)> afterRead;
    std::vector<Phase> written;
};

// The disk answers a command with its byte and bit 7, status 0 and `data`.
inline emu::DiskAnswer answerOk(const emu::DiskCommand& command, Bytes data = {}) {
    return emu::DiskAnswer{static_cast<uint8_t>(command.command | 0x80), 0x00, std::move(data)};
}

// A scripted disk on the emulated link, holding `key` (none: plain sectors).
class DiskApiTest : public ::testing::Test {
  protected:
    explicit DiskApiTest(std::optional<emu::DiskKey> key, emu::DiskSetup setup = {})
        : disk(std::make_shared<ScriptedDisk>(std::move(setup))), firmware(disk, key) {}
    void SetUp() override {
        link = std::make_unique<emu::MessageDevice>(firmware);
        ASSERT_NE(link->device(), nullptr);
    }
    void TearDown() override { link.reset(); }

    void* device() const { return link->device(); }
    // Another handle on the same disk, for operations that close the device they get.
    void* closableDevice() {
        DeviceIoEnumElement element{};
        element.devType = emu::MessageDevice::kDeviceType;
        DeviceIoHandle* handle = nullptr;
        EXPECT_EQ(DeviceIo_Connect_Ex(&element, link.get(), &handle), devio::OK);
        return handle;
    }
    const std::vector<emu::DiskCommand>& commands() const { return firmware.commands(); }

    std::shared_ptr<ScriptedDisk> disk;
    emu::DiskFirmware firmware;
    std::unique_ptr<emu::MessageDevice> link;
    _cosDeviceContext ctx{};
};

}  // namespace disktest

#endif
