// The device interfaces of the HID keys reading what a key answers: serial numbers (in
// bytes and as text), the module key's version and version text, challenges, raw
// replies, FIDO reply frames, and the e-wallet's device key, signature and channel byte.
// Whatever the key answers, the operation must answer with a code, write no more than
// the caller's room and keep its fields terminated.
// Input: one selector byte, then the key's answers in order, each a 2-byte length and
// that many bytes (reply data, and the status word where the command has one). Selector
// bits 0-3 pick the operation, bits 4-7 the caller's room in 8-byte steps. The key
// answers nothing once its answers are spent.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "COSAPI/devices/DevAPI_HIDEWallet.h"
#include "COSAPI/devices/DevAPI_HIDFido.h"
#include "COSAPI/devices/DevAPI_HIDKey.h"
#include "COSAPI/devices/DevAPI_HIDLegacyKey.h"
#include "COSAPI/devices/DevAPI_ModuleKey.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "fuzz/harness/KeyAnswers.h"

namespace {

using fuzzing::Bytes;

enum Operation : unsigned char {
    KEY_SERIAL,
    KEY_CHALLENGE,
    KEY_RAW,
    LEGACY_SERIAL,
    LEGACY_RAW,
    MODULE_INFO,
    FIDO_FRAME,
    WALLET_KEY,
    WALLET_RAW,
    kOperationCount,
};

const Bytes kFidoChannel = {0x00, 0x00, 0x00, 0x01};
constexpr unsigned char kFidoCommand = 0x83;

emu::HidReportLayout layoutOf(Operation operation) {
    switch (operation) {
        case LEGACY_SERIAL:
        case LEGACY_RAW:
            return emu::HidReportLayout::legacy();
        case FIDO_FRAME:
            return emu::HidReportLayout{kFidoChannel, kFidoChannel, true, kFidoCommand, 64, true};
        case WALLET_KEY:
        case WALLET_RAW: {
            emu::HidReportLayout layout = emu::HidReportLayout::key();
            layout.channelByte = BaseAPIEx_HIDEWallet::kPlainChannel;
            return layout;
        }
        default:
            return emu::HidReportLayout::key();
    }
}

// The information block must keep its version text terminated.
void readInfo(DevAPI& api, void* device, unsigned int flags) {
    _COSAPI_DevInfo info{};
    if (api.getDeviceInfo(device, nullptr, flags, &info) == cosret::OK &&
        std::memchr(info.szFirmwareVersion, 0, sizeof(info.szFirmwareVersion)) == nullptr) {
        __builtin_trap();
    }
}

void raw(DevAPI& api, void* device, const Bytes& command, unsigned long room) {
    std::vector<unsigned char> out(room);
    unsigned long length = room;
    api.sendCommand(device, nullptr, command.data(), static_cast<unsigned long>(command.size()),
                    room == 0 ? nullptr : out.data(), &length);
}

void runHid(Operation operation, unsigned long room, void* device) {
    BaseAPIEx_HIDKey transport;
    const Bytes command = {0x80, 0xCA, 0x00, 0x00, 0x00};
    switch (operation) {
        case KEY_SERIAL: {
            DevAPI_HIDKey key(&transport);
            readInfo(key, device, devinfo::SERIAL_NUMBER);
            break;
        }
        case KEY_CHALLENGE: {
            DevAPI_HIDKey key(&transport);
            std::vector<unsigned char> out(room + 1);
            unsigned long length = room;
            key.getChallenge(device, nullptr, out.data(), &length);
            break;
        }
        case KEY_RAW: {
            DevAPI_HIDKey key(&transport);
            raw(key, device, command, room);
            break;
        }
        case LEGACY_SERIAL: {
            DevAPI_HIDLegacyKey key(&transport);
            readInfo(key, device, devinfo::SERIAL_NUMBER);
            break;
        }
        case LEGACY_RAW: {
            DevAPI_HIDLegacyKey key(&transport);
            raw(key, device, command, room);
            break;
        }
        case MODULE_INFO: {
            DevAPI_ModuleKey key(&transport);
            readInfo(key, device,
                     devinfo::COS_VERSION | devinfo::SERIAL_NUMBER | devinfo::FIRMWARE_VERSION);
            break;
        }
        default: {
            DevAPI_HIDFido key(&transport);
            Bytes frame = kFidoChannel;
            frame.insert(frame.end(), {kFidoCommand, 0x00, 0x01, 0x04});
            raw(key, device, frame, room);
            break;
        }
    }
}

void runWallet(Operation operation, unsigned long room, void* device) {
    BaseAPIEx_HIDEWallet transport;
    DevAPI_HIDEWallet wallet(&transport);
    if (operation == WALLET_KEY) {
        const Bytes key(32 + room, 0x4B);
        wallet.setCommCryptKey(device, nullptr, key.data(), key.size());
        return;
    }
    raw(wallet, device, {0x01, 0x02, 0x03}, room);
}

void run(const uint8_t* data, size_t size) {
    const auto operation = static_cast<Operation>((data[0] & 0x0F) % kOperationCount);
    const unsigned long room = (data[0] >> 4) * 8UL;
    fuzzing::KeyAnswers answers = fuzzing::KeyAnswers::read(data, size);
    emu::HidReportFirmware firmware(layoutOf(operation),
                                    [&](const Bytes&) { return answers.next(); });
    emu::MessageDevice link(firmware);
    if (operation == WALLET_KEY || operation == WALLET_RAW) {
        runWallet(operation, room, link.device());
    } else {
        runHid(operation, room, link.device());
    }
}

// `bytes` followed by the status word 9000.
Bytes good(Bytes bytes) {
    bytes.push_back(0x90);
    bytes.push_back(0x00);
    return bytes;
}

}  // namespace

// Keys that answer every command well, and an e-wallet whose key is not signed.
bool fuzzing::writeSeeds(const std::string& dir) {
    const Bytes serial = good(Bytes(0x19, 0x31));
    const std::string text = "module key 1.0";
    return writeKeySeed(dir, 0, KEY_SERIAL, {serial}) &&
           writeKeySeed(dir, 1, KEY_CHALLENGE | 0x10, {good(Bytes(8, 0x77))}) &&
           writeKeySeed(dir, 2, KEY_RAW | 0x20, {good({1, 2, 3})}) &&
           writeKeySeed(dir, 3, LEGACY_SERIAL, {serial}) &&
           writeKeySeed(dir, 4, LEGACY_RAW | 0x10, {good({4, 5})}) &&
           writeKeySeed(
               dir, 5, MODULE_INFO,
               {good({1, 0, 0, 2}), good(Bytes(8, 0x42)), good(Bytes(text.begin(), text.end()))}) &&
           writeKeySeed(dir, 6, FIDO_FRAME | 0x20, {{0xAA, 0xBB, 0xCC}}) &&
           writeKeySeed(dir, 7, WALLET_KEY,
                        {good(Bytes(128, 0xC5)), good(Bytes(128, 0x5C)), good({0x81})}) &&
           writeKeySeed(dir, 8, WALLET_RAW | 0x30, {{9, 8, 7}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run(data, size);
    return 0;
}
