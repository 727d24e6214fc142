// Reading of the disks' reply sectors: whatever the bytes, the disk framings must
// answer with a code and never read outside them.
// Input: one selector byte, then the bytes read. The selector's low three bits pick
// the reply set, bit 3 the Vexo framing, bit 4 raw mode, bit 6 leaves the set without
// a reply buffer (a size query), bit 7 hands the framing the channel key.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "COSAPI/protocol/ChannelCipher.h"
#include "COSAPI/protocol/CmdProtocal_SafeDisk.h"
#include "COSAPI/protocol/CmdProtocal_Vexo.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_Merrow.h"
#include "COSAPI/protocol/CmdSet_UKey.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/DiskChannelKeys.h"
#include "COSAPI/protocol/DiskTunnel.h"
#include "emulator/devices/DiskFirmware.h"
#include "emulator/devices/DiskState.h"
#include "fuzz/harness/SeedMode.h"

namespace {

constexpr unsigned char kVexo = 0x08;
constexpr unsigned char kRaw = 0x10;
constexpr unsigned char kNoBuffer = 0x40;
constexpr unsigned char kWithKey = 0x80;

enum SetIndex : unsigned char { SET_MERROW, SET_UKEY, SET_UKEYEX, SET_BINSTREAM, SET_UKEYBIN };

std::unique_ptr<CmdSet> makeSet(unsigned char selector) {
    switch ((selector & 0x07) % 5) {
        case SET_MERROW:
            return std::make_unique<CmdSet_Merrow>();
        case SET_UKEY:
            return std::make_unique<CmdSet_UKey>();
        case SET_UKEYEX:
            return std::make_unique<CmdSet_UKeyEx>();
        case SET_BINSTREAM:
            return std::make_unique<CmdSet_BinStream>();
        default:
            return std::make_unique<CmdSet_UKeyBin>();
    }
}

// A reply sector of the emulated disk, as the host reads it.
bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const fuzzing::Bytes& sector) {
    fuzzing::Bytes seed = {selector};
    if ((selector & kWithKey) != 0) {
        CmdCryptParam crypt;
        protocol::loadDiskKey(crypt, disk_family::kSafeDiskChannelKey);
        protocol::Bytes enciphered;
        if (protocol::sectorCipher(&crypt, sector.data(), sector.size(), true, enciphered) !=
            cosret::OK) {
            return false;
        }
        seed.insert(seed.end(), enciphered.begin(), enciphered.end());
    } else {
        seed.insert(seed.end(), sector.begin(), sector.end());
    }
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

// The emulated disk's own answers: a PIN's tries, a locked PIN, a partition table and
// two written blocks, the last two bare.
bool writeStateSeeds(const std::string& dir) {
    emu::DiskSetup setup;
    setup.partitions.resize(3);
    emu::DiskState disk(setup);
    disk.setPin(0, {'1'});
    disk.answer({0x53, {'2'}});
    const emu::Bytes tries = emu::diskReplySector(disk.answer({0x52, {}}));
    for (int i = 0; i < 5; ++i) {
        disk.answer({0x53, {'2'}});
    }
    const emu::Bytes locked = emu::diskReplySector(disk.answer({0x53, {'1'}}));
    const emu::Bytes blockRead = {0x3C, 0x02, 0x05, 0x00, 0x00, 0x08, 0x00, 0x02,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    emu::Bytes blocks(1024, 0xA5);
    emu::Bytes blockWrite = blockRead;
    blockWrite[0] = 0x3B;
    blockWrite[1] = 0x05;
    const std::optional<emu::Bytes> table =
        disk.read({0x3C, 0x04, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    const bool written = disk.write(blockWrite, blocks);
    const std::optional<emu::Bytes> kept = disk.read(blockRead);
    return table && written && kept && writeSeed(dir, 8, SET_MERROW | kVexo | kWithKey, tries) &&
           writeSeed(dir, 9, SET_MERROW, locked) &&
           writeSeed(dir, 10, SET_MERROW | kRaw | kWithKey, *table) &&
           writeSeed(dir, 11, SET_MERROW | kRaw, *kept);
}

}  // namespace

// Replies of every set, plain and under the channel key, and the not-ready sector.
bool fuzzing::writeSeeds(const std::string& dir) {
    const emu::Bytes status = emu::diskReplySector({0x51, 0x00, {}});
    const emu::Bytes apdu = emu::diskReplySector({0x00, 0x00, {0x11, 0x22, 0x33, 0x90, 0x00}});
    return writeStateSeeds(dir) && writeSeed(dir, 0, SET_MERROW, status) &&
           writeSeed(dir, 1, SET_MERROW | kWithKey | kVexo, status) &&
           writeSeed(dir, 2, SET_UKEY, apdu) && writeSeed(dir, 3, SET_UKEYEX | kWithKey, apdu) &&
           writeSeed(dir, 4, SET_BINSTREAM, apdu) && writeSeed(dir, 5, SET_UKEYBIN, apdu) &&
           writeSeed(dir, 6, SET_MERROW, emu::diskBusySector()) &&
           writeSeed(dir, 7, SET_MERROW | kRaw | kWithKey, apdu);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CmdCryptParam* crypt = [] {
        auto* record = new CmdCryptParam;
        protocol::loadDiskKey(*record, disk_family::kSafeDiskChannelKey);
        return record;
    }();
    const unsigned char selector = data[0];
    // An exact-size copy, so that any read past the sector is caught.
    const size_t length = size - 1;
    std::unique_ptr<unsigned char[]> sector(new unsigned char[length]);
    if (length != 0) {
        std::memcpy(sector.get(), data + 1, length);
    }
    std::unique_ptr<CmdSet> reply = makeSet(selector);
    if ((selector & kNoBuffer) == 0) {
        reply->resetInData();
    }
    ProtocalParam_SafeDisk param;
    param.m_raw = (selector & kRaw) != 0 ? 1 : 0;
    param.m_cdb = protocol::kDiskTunnelRead;
    param.m_cdbLength = 16;
    CmdProtocal_SafeDisk safeDisk;
    CmdProtocal_Vexo vexo;
    CmdProtocal& protocal = (selector & kVexo) != 0 ? static_cast<CmdProtocal&>(vexo)
                                                    : static_cast<CmdProtocal&>(safeDisk);
    protocal.unwrapCmd((selector & kWithKey) ? crypt : nullptr, &param, sector.get(), length,
                       reply.get());
    return 0;
}
