// The authenticator extension reading what a module answers, for the HID class (module
// packets in HID reports) and the USB class (USB module frames): templates, hashes and
// finger names of a slot, FIDO replies and the multi-finger flag, into buffers of any
// room, and the status of every setting command. Whatever the module answers, the
// operation must answer with a code, write no more than the caller's room, hand out a
// terminated name and a flag of 0 or 1.
// Input: one selector byte, then the module's answers in order, each a 2-byte length and
// that many bytes (the status byte, then the data). Selector bits 0-3 pick the
// operation, bit 4 the USB class, bits 5-7 the caller's room in 16-byte steps (none: the
// size is asked). The module answers nothing once its answers are spent.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "COSAPI/devices/QBTXAPI_HIDMOCFPModule.h"
#include "COSAPI/devices/QBTXAPI_WBFMOH160FPModule.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/module/ModuleFrame.h"
#include "fuzz/harness/KeyAnswers.h"

namespace {

using fuzzing::Bytes;

enum Operation : unsigned char {
    GET_TEMPLATE,
    GET_HASH,
    GET_NAME,
    FIDO,
    GET_MULTI,
    SET_SELF_DATA,
    SET_TEMPLATE,
    SET_HASH,
    SET_NAME,
    SET_MULTI,
    kOperationCount,
};

constexpr unsigned char kUsbClass = 0x10;
constexpr unsigned long kRoomStep = 16;

// The slot a module might hold, and the data every setting command sends.
const _COSAPI_FPRecord kSlot = [] {
    _COSAPI_FPRecord record{};
    record.type = COSAPI_FPRECORD_INDEX;
    record.index = 3;
    return record;
}();
const Bytes kData(32, 0x5A);

// A successful read hands out no more than the room, a name ends in its terminator.
void checkRead(COSAPI_RET ret, const std::vector<unsigned char>& buffer, unsigned long length,
               bool isName) {
    if (ret != cosret::OK || buffer.empty()) {
        return;
    }
    if (length > buffer.size() || (isName && (length == 0 || buffer[length - 1] != 0))) {
        __builtin_trap();
    }
}

void read(QBTXAPI& api, void* device, Operation operation, unsigned long room) {
    std::vector<unsigned char> buffer(room);
    unsigned char* out = room == 0 ? nullptr : buffer.data();
    unsigned long length = room;
    COSAPI_RET ret = cosret::OK;
    switch (operation) {
        case GET_TEMPLATE:
            ret = api.getTemplate(device, nullptr, &kSlot, out, &length);
            break;
        case GET_HASH:
            ret = api.getHash(device, nullptr, &kSlot, out, &length);
            break;
        case GET_NAME:
            ret = api.getFingerName(device, nullptr, &kSlot, reinterpret_cast<char*>(out), &length);
            break;
        default:
            ret = api.sendFidoCommand(device, nullptr, kData.data(), kData.size(), out, &length);
            break;
    }
    checkRead(ret, buffer, length, operation == GET_NAME);
}

void set(QBTXAPI& api, void* device, Operation operation, unsigned long room) {
    switch (operation) {
        case SET_SELF_DATA:
            api.setSelfData(device, nullptr, kData.data(), kData.size());
            break;
        case SET_TEMPLATE:
            api.setTemplate(device, nullptr, &kSlot, kData.data(), kData.size());
            break;
        case SET_HASH:
            api.setHash(device, nullptr, &kSlot, kData.data(), kData.size());
            break;
        case SET_NAME:
            api.setFingerName(device, nullptr, &kSlot, "thumb");
            break;
        default:
            api.setMultiFingerFlag(device, nullptr, room != 0 ? 1 : 0);
            break;
    }
}

void drive(QBTXAPI& api, void* device, Operation operation, unsigned long room) {
    if (operation == GET_MULTI) {
        unsigned char flag = 0;
        if (api.getMultiFingerFlag(device, nullptr, &flag) == cosret::OK && flag > 1) {
            __builtin_trap();
        }
    } else if (operation < GET_MULTI) {
        read(api, device, operation, room);
    } else {
        set(api, device, operation, room);
    }
}

// The module's next answer: its status byte (0 when the answer is empty) and data.
std::optional<Bytes> nextBody(fuzzing::KeyAnswers& answers) {
    std::optional<Bytes> answer = answers.next();
    if (answer && answer->empty()) {
        answer->push_back(0x00);
    }
    return answer;
}

void runHid(fuzzing::KeyAnswers& answers, Operation operation, unsigned long room) {
    emu::HidReportFirmware firmware(
        emu::HidReportLayout::key(),
        emu::modulePacketAnswers([&](const Bytes&) { return nextBody(answers); }, std::nullopt));
    emu::MessageDevice link(firmware);
    BaseAPIEx_HIDKey transport;
    QBTXAPI_HIDMOCFPModule api(&transport);
    drive(api, link.device(), operation, room);
}

void runUsb(fuzzing::KeyAnswers& answers, Operation operation, unsigned long room) {
    emu::FrameFirmware firmware([&](const Bytes&) -> std::optional<Bytes> {
        const std::optional<Bytes> body = nextBody(answers);
        if (!body) {
            return std::nullopt;
        }
        return emu::buildReplyFrame((*body)[0], Bytes(body->begin() + 1, body->end()), nullptr);
    });
    emu::MessageDevice link(firmware);
    BaseAPIEx_WBFKey transport;
    QBTXAPI_WBFMOH160FPModule api(&transport);
    drive(api, link.device(), operation, room);
}

void run(const uint8_t* data, size_t size) {
    const auto operation = static_cast<Operation>((data[0] & 0x0F) % kOperationCount);
    const unsigned long room = (data[0] >> 5) * kRoomStep;
    fuzzing::KeyAnswers answers = fuzzing::KeyAnswers::read(data, size);
    if ((data[0] & kUsbClass) != 0) {
        runUsb(answers, operation, room);
    } else {
        runHid(answers, operation, room);
    }
}

}  // namespace

// A module that holds a template, a hash and a name in the slot, answers FIDO and has
// the multi-finger flag on, over both classes; a setting accepted.
bool fuzzing::writeSeeds(const std::string& dir) {
    Bytes hash{0x00};
    hash.insert(hash.end(), 32, 0x33);
    const std::vector<std::pair<unsigned char, Bytes>> seeds = {
        {GET_TEMPLATE | 0x40, {0x00, 0x11, 0x22, 0xAA, 0xBB}},
        {GET_HASH | 0x40, hash},
        {GET_NAME | 0x20, {0x00, 'A', 'B', 0x00, 0x5A}},
        {FIDO | 0x20, {0x00, 0x90, 0x00}},
        {GET_MULTI, {0x00, 0x55}},
        {SET_NAME, {0x00}},
    };
    int number = 0;
    for (const auto& [selector, answer] : seeds) {
        for (const unsigned char family : {0, 0x10}) {
            const auto byte = static_cast<unsigned char>(selector | family);
            if (!writeKeySeed(dir, number++, byte, {answer})) {
                return false;
            }
        }
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run(data, size);
    return 0;
}
