// The serial transports' readers: the sync-word hunt and the header and body reads of
// the module transport, the lock-module packet reads, the pass-through block, the
// text-line reader and the SPI key's prefix hunt and packet reads, each followed by its
// framing's unwrap. Whatever the line gives,
// a reader must answer with a code, read no more than the bytes there and stop.
// Input: one selector byte, then the bytes the device sends. The selector's low bits
// pick the transport and reply set, bit 6 leaves the set without a reply buffer (a
// size query), bit 7 hands the module transport a channel key. The device is the
// emulated serial line, which times a read out once its bytes are spent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialKXD.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialSimple.h"
#include "emulator/module/ModuleFrame.h"
#include "emulator/serial/SerialDevice.h"
#include "emulator/serial/SerialLockFirmware.h"
#include "emulator/serial/SerialPassThroughFirmware.h"
#include "emulator/serial/SerialTextFirmware.h"
#include "fuzz/harness/SeedMode.h"

namespace {

constexpr unsigned char kNoBuffer = 0x40;
constexpr unsigned char kWithKey = 0x80;

enum ReaderIndex : unsigned char {
    MODULE_SMODULE,
    MODULE_BINSTREAM,
    MODULE_SMODULEBIN,
    MODULE_UKEYEX,
    MODULE_UKEYBIN,
    LOCK_LOCKMODULE,
    LOCK_BINSTREAM,
    LOCK_LOCKMODULEBIN,
    LOCK_SMODULE,
    SIMPLE_BINSTREAM,
    KXD_TEXTCMD,
    KXD_BINCMD,
    SPI_UKEYEX,
    SPI_BINSTREAM,
    kReaderCount,
};

std::unique_ptr<CmdSet> makeSet(ReaderIndex index) {
    switch (index) {
        case MODULE_SMODULE:
        case LOCK_SMODULE:
            return std::make_unique<CmdSet_SModule>();
        case MODULE_SMODULEBIN:
            return std::make_unique<CmdSet_SModuleBin>();
        case MODULE_UKEYEX:
        case SPI_UKEYEX:
            return std::make_unique<CmdSet_UKeyEx>();
        case MODULE_UKEYBIN:
            return std::make_unique<CmdSet_UKeyBin>();
        case LOCK_LOCKMODULE:
            return std::make_unique<CmdSet_LockModule>();
        case LOCK_LOCKMODULEBIN:
            return std::make_unique<CmdSet_LockModuleBin>();
        case KXD_TEXTCMD:
            return std::make_unique<CmdSet_KXDTextCmd>();
        case KXD_BINCMD:
            return std::make_unique<CmdSet_KXDBinCmd>();
        default:
            return std::make_unique<CmdSet_BinStream>();
    }
}

// One reply read from the line by the transport of `index`.
void readReply(ReaderIndex index, void* device, const CmdCryptParam* crypt, CmdSet& reply) {
    const _cosDeviceContext ctx{};
    if (index <= MODULE_UKEYBIN) {
        BaseAPIEx_SerialFPModule transport;
        transport.sendInput(device, &ctx, crypt, nullptr, nullptr, &reply);
    } else if (index <= LOCK_SMODULE) {
        BaseAPIEx_SerialLockFPModule transport;
        transport.sendInput(device, &ctx, nullptr, nullptr, nullptr, &reply);
    } else if (index == SIMPLE_BINSTREAM) {
        BaseAPIEx_SerialSimple transport;
        transport.sendInput(device, &ctx, nullptr, nullptr, nullptr, &reply);
    } else if (index <= KXD_BINCMD) {
        BaseAPIEx_SerialKXD transport;
        transport.sendInput(device, &ctx, nullptr, nullptr, nullptr, &reply);
    } else {
        BaseAPIEx_SPIKey transport;
        ProtocalParam_SPIKey param;
        param.m_pollInterval = 0;
        transport.sendInput(device, &ctx, nullptr, nullptr, &param, &reply);
    }
}

// The channel key the encrypted seeds are made with, on both sides.
const unsigned char kKey[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
constexpr unsigned char kIvByte = 0xA5;

CmdCryptParam* hostKey() {
    static CmdCryptParam* record = [] {
        auto* crypt = new CmdCryptParam;
        crypt->m_key.reset(new unsigned char[128]());
        crypt->m_iv.reset(new unsigned char[128]());
        std::copy(kKey, kKey + sizeof(kKey), crypt->m_key.get());
        std::fill(crypt->m_iv.get(), crypt->m_iv.get() + 16, kIvByte);
        crypt->m_keyLen = 16;
        crypt->m_ivLen = 16;
        return crypt;
    }();
    return record;
}

emu::ChannelKeys deviceKey() {
    emu::ChannelKeys keys;
    std::copy(kKey, kKey + sizeof(kKey), keys.key.begin());
    keys.iv.fill(kIvByte);
    return keys;
}

bool writeSeed(const std::string& dir, int number, unsigned char selector,
               const fuzzing::Bytes& line) {
    fuzzing::Bytes seed{selector};
    seed.insert(seed.end(), line.begin(), line.end());
    return fuzzing::writeSeedFile(dir, "seed" + std::to_string(number), seed);
}

fuzzing::Bytes lockPacket(uint8_t identifier, std::array<uint8_t, 4> address,
                          const fuzzing::Bytes& content) {
    emu::LockPacket packet;
    packet.address = address;
    packet.identifier = identifier;
    packet.content = content;
    return emu::SerialLockFirmware::write(packet);
}

}  // namespace

// What the emulated serial devices send: module packets plain and under the key (one
// after line noise), lock-module packets of each kind, a raw block, reply lines, SPI key
// packets (one behind noise and a broken prefix).
bool fuzzing::writeSeeds(const std::string& dir) {
    const emu::ChannelKeys keys = deviceKey();
    const std::array<uint8_t, 4> broadcast{0xFF, 0xFF, 0xFF, 0xFF};
    const std::array<uint8_t, 4> module{0xFF, 0xFF, 0x00, 0x00};
    Bytes noisy{0x00, 0x13};
    const Bytes status = emu::buildPacket({0x00, 0x11, 0x22}, nullptr);
    noisy.insert(noisy.end(), status.begin(), status.end());
    const Bytes ack = lockPacket(0x07, broadcast, {0x00, 0xAB});
    return writeSeed(dir, 0, MODULE_SMODULE, status) && writeSeed(dir, 1, MODULE_SMODULE, noisy) &&
           writeSeed(dir, 2, MODULE_SMODULE | kWithKey,
                     emu::buildPacket({0x00, 0x11, 0x22}, &keys)) &&
           writeSeed(dir, 3, MODULE_BINSTREAM, emu::buildPacket({0x01, 0x02}, nullptr)) &&
           writeSeed(dir, 4, MODULE_SMODULEBIN, emu::buildPacket({0x00, 0x55}, nullptr)) &&
           writeSeed(dir, 5, MODULE_UKEYEX, emu::buildPacket({0xAA, 0x90, 0x00}, nullptr)) &&
           writeSeed(dir, 6, MODULE_UKEYEX | kWithKey,
                     emu::buildPacket({0xAA, 0x90, 0x00}, &keys)) &&
           writeSeed(dir, 7, MODULE_UKEYBIN | kNoBuffer, emu::buildPacket({0x90, 0x00}, nullptr)) &&
           writeSeed(dir, 8, LOCK_LOCKMODULE, ack) &&
           writeSeed(dir, 9, LOCK_LOCKMODULE, lockPacket(0x02, broadcast, {0x01, 0x02, 0x03})) &&
           writeSeed(dir, 10, LOCK_BINSTREAM, ack) && writeSeed(dir, 11, LOCK_LOCKMODULEBIN, ack) &&
           writeSeed(dir, 12, LOCK_SMODULE, lockPacket(0x00, module, {0x00, 0x42})) &&
           writeSeed(dir, 13, SIMPLE_BINSTREAM, {0x01, 0x02, 0x03, 0x04, 0x05}) &&
           writeSeed(dir, 14, KXD_TEXTCMD,
                     emu::SerialTextFirmware::write({0x4F, 0x4B, 0x90, 0x00})) &&
           writeSeed(dir, 15, KXD_BINCMD, emu::SerialTextFirmware::write({0x90, 0x00})) &&
           writeSeed(
               dir, 16, SPI_UKEYEX,
               {0x00, 0x56, 0x4E, 0x56, 0x4E, 0x52, 0x4B, 0xC0, 0x00, 0x03, 0xAA, 0x90, 0x00}) &&
           writeSeed(dir, 17, SPI_BINSTREAM,
                     {0x56, 0x4E, 0x52, 0x4B, 0xC0, 0x00, 0x02, 0x01, 0x02});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // The line only carries the input to the host; what the host writes is not read.
    static emu::SerialPassThroughFirmware* silent = [] {
        auto* firmware = new emu::SerialPassThroughFirmware;
        firmware->setHandler([](const emu::Bytes&) { return std::nullopt; });
        return firmware;
    }();
    static emu::SerialDevice* line = new emu::SerialDevice(*silent);
    const unsigned char selector = data[0];
    const auto index = static_cast<ReaderIndex>((selector & 0x3F) % kReaderCount);
    line->clear();
    line->sendRaw(emu::Bytes(data + 1, data + size));
    std::unique_ptr<CmdSet> reply = makeSet(index);
    if ((selector & kNoBuffer) == 0) {
        reply->resetInData();
    }
    readReply(index, line->device(), (selector & kWithKey) ? hostKey() : nullptr, *reply);
    return 0;
}
