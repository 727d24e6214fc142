// The smart-key command set's reading of a key's answers over the HID and USB key
// transports: device and PIN information, random bytes, challenges of the PIN and MAC
// commands. Whatever the key answers, the operation must answer with a code and write
// no more than the caller's room.
// Input: one selector byte, then the key's answers in order, each a 2-byte length and
// that many bytes (reply data and status word). Selector bits 0-2 pick the operation,
// bit 3 the USB transport, bits 4-7 the caller's room in 8-byte steps. The key answers
// nothing once its answers are spent.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/skf/SKFAPI_SKFKeys.h"
#include "COSAPI/skf/SKFRecords.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "fuzz/harness/KeyAnswers.h"

namespace {

using fuzzing::Bytes;

enum Operation : unsigned char {
    DEV_INFO,
    PIN_INFO,
    RANDOM,
    VERIFY_PIN,
    CHANGE_PIN,
    COMMAND_MAC,
    DEV_KEY,
    kOperationCount,
};
constexpr unsigned char kUsbBit = 0x08;

void runOperation(SKFAPI& key, Operation operation, unsigned long room, void* device) {
    const Bytes secret(16, 0x31);
    const unsigned char* s = secret.data();
    switch (operation) {
        case DEV_INFO: {
            _COSAPI_SKF_DevInfo info{};
            key.getDevInfo(device, nullptr, &info);
            break;
        }
        case PIN_INFO: {
            _COSAPI_SKF_PinInfo info{};
            key.getPinInfo(device, nullptr, 1, 1, &info);
            break;
        }
        case RANDOM: {
            std::vector<unsigned char> out(room * 8 + 1);
            key.genRandom(device, nullptr, out.data(), room * 8);
            break;
        }
        case VERIFY_PIN:
            key.verifyPin(device, nullptr, 1, 1, s, 6);
            break;
        case CHANGE_PIN:
            key.changePin(device, nullptr, 1, 1, s, 6, s, 16);
            break;
        case COMMAND_MAC: {
            const Bytes command{0x84, 0x16, 0x00, 0x01, 0x00, 0x00, 0x02, 0x00, 0x01};
            std::vector<unsigned char> mac(room);
            unsigned long length = room;
            key.doCmdMAC(device, nullptr, 0x402, s, 16, command.data(), command.size(), mac.data(),
                         &length);
            break;
        }
        default:
            key.changeDevAuthKey(device, nullptr, 0x401, s, 16, s, 16);
            break;
    }
}

void run(const uint8_t* data, size_t size) {
    const auto operation = static_cast<Operation>((data[0] & 0x07) % kOperationCount);
    const unsigned long room = data[0] >> 4;
    fuzzing::KeyAnswers answers = fuzzing::KeyAnswers::read(data, size);
    if ((data[0] & kUsbBit) != 0) {
        emu::FrameFirmware firmware([&](const Bytes&) { return answers.nextFramed(); });
        emu::MessageDevice link(firmware);
        BaseAPIEx_WBFKey transport;
        SKFAPI_SKFUKey key(&transport);
        runOperation(key, operation, room, link.device());
        return;
    }
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    layout.channelByte = 0xD0;
    emu::HidReportFirmware firmware(layout, [&](const Bytes&) { return answers.next(); });
    emu::MessageDevice link(firmware);
    BaseAPIEx_HIDKey transport;
    SKFAPI_SKFKey key(&transport);
    runOperation(key, operation, room, link.device());
}

Bytes withOk(Bytes data) {
    data.push_back(0x90);
    data.push_back(0x00);
    return data;
}

}  // namespace

// Whole answers of a key that agrees, over both transports.
bool fuzzing::writeSeeds(const std::string& dir) {
    const Bytes ok{0x90, 0x00};
    const Bytes challenge = withOk(Bytes(8, 0x5C));
    return writeKeySeed(dir, 0, DEV_INFO, {withOk(Bytes(234, 0x41))}) &&
           writeKeySeed(dir, 1, PIN_INFO | kUsbBit, {withOk({0x0A, 0x03, 0x01})}) &&
           writeKeySeed(dir, 2, RANDOM | 0x20, {withOk(Bytes(16, 0x77))}) &&
           writeKeySeed(dir, 3, VERIFY_PIN | kUsbBit, {challenge, {0x63, 0xC3}}) &&
           writeKeySeed(dir, 4, CHANGE_PIN, {challenge, ok}) &&
           writeKeySeed(dir, 5, COMMAND_MAC | 0x40 | kUsbBit, {challenge}) &&
           writeKeySeed(dir, 6, DEV_KEY, {challenge, ok});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run(data, size);
    return 0;
}
