// The fingerprint keys' reading of what a key answers: finger lists, fingerprint
// states, matched fingers, user identifiers, template identifiers, exported data and
// sensor image blocks, through the HID transport (the SKF key, the text-command key,
// the module key) and the USB transport (the SKF key); and the SKF keys' device
// information (with the version text) over both, and their raw commands over USB.
// Whatever the key answers, the operation must answer with a code and write no more
// than the caller's room.
// Input: one selector byte, then the key's answers in order, each a 2-byte length and
// that many bytes (reply data and status word; for a module command, the status byte
// and the data). Selector bits 0-3 pick the operation, bits 4-7 the caller's room (in
// records or 8-byte steps; for the device information, which fields are asked). The
// key answers nothing once its answers are spent.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "COSAPI/devices/DevAPI_SKFKeys.h"
#include "COSAPI/devices/FPAPI_Key.h"
#include "COSAPI/devices/FPAPI_ModuleKey.h"
#include "COSAPI/devices/FPAPI_SKFKeys.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "emulator/devices/FrameFirmware.h"
#include "emulator/devices/HidReportFirmware.h"
#include "emulator/devices/MessageDevice.h"
#include "emulator/module/ModuleFrame.h"
#include "fuzz/harness/KeyAnswers.h"

namespace {

using fuzzing::Bytes;

enum Operation : unsigned char {
    SKF_LIST,
    SKF_ENROL_STATE,
    SKF_MATCH_STATE,
    SKF_USB_LIST,
    SKF_USB_MATCH_STATE,
    KEY_LIST,
    KEY_ENROL_STATE,
    KEY_IMAGE,
    MODULE_LIST,
    MODULE_MATCH_STATE,
    MODULE_IMAGE,
    MODULE_EXPORT,
    MODULE_ENROL_STATE,
    SKF_DEVINFO,
    SKF_USB_DEVINFO,
    SKF_USB_RAW,
    kOperationCount,
};

// Records, half of them asking for data.
std::vector<_COSAPI_FPRecord> records(unsigned long room) {
    std::vector<_COSAPI_FPRecord> list(room);
    for (size_t i = 0; i < list.size(); ++i) {
        list[i].type = i % 2 == 0 ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_INDEX;
        list[i].data = nullptr;
    }
    return list;
}

void release(std::vector<_COSAPI_FPRecord>& list) {
    for (_COSAPI_FPRecord& record : list) {
        COSAPI_FreeFPRecord(&record);
    }
}

COSAPI_RET listInto(FPAPI& api, void* device, unsigned long room) {
    std::vector<_COSAPI_FPRecord> list = records(room);
    unsigned long count = room;
    COSAPI_RET ret = api.getFPList(device, nullptr, room == 0 ? nullptr : list.data(), &count);
    release(list);
    return ret;
}

COSAPI_RET matchInto(FPAPI& api, void* device, unsigned long room) {
    std::vector<_COSAPI_VerifyFPResult> results(room);
    for (size_t i = 0; i < results.size(); ++i) {
        results[i].record.type = i % 2 == 0 ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_EMPTY;
        results[i].record.data = nullptr;
    }
    unsigned long count = room;
    COSAPI_RET ret = api.getVerifyFPState(device, nullptr, nullptr,
                                          room == 0 ? nullptr : results.data(), &count);
    for (_COSAPI_VerifyFPResult& result : results) {
        COSAPI_FreeFPRecord(&result.record);
    }
    return ret;
}

// Enrolment started on an empty key, then its state polled.
COSAPI_RET enrolState(FPAPI& api, void* device, fuzzing::KeyAnswers& answers, bool dataRecord) {
    answers.left.push_front({0x90, 0x00});
    answers.left.push_front({0x90, 0x00});
    api.enrollFP(device, nullptr, nullptr);
    _COSAPI_FPRecord out{};
    out.type = dataRecord ? COSAPI_FPRECORD_DATA : COSAPI_FPRECORD_INDEX;
    out.data = nullptr;
    COSAPI_RET ret = api.getEnrollFPState(device, nullptr, nullptr, &out);
    COSAPI_FreeFPRecord(&out);
    return ret;
}

COSAPI_RET imageInto(FPAPI& api, void* device, unsigned char type, unsigned long room) {
    std::vector<unsigned char> image(room);
    unsigned long length = room;
    return api.getSensorImage(device, nullptr, type, room == 0 ? nullptr : image.data(), &length);
}

// Device information with the fields `room` picks: bit 0 the version text, bit 1 the
// serial number, bit 2 the COS version, bit 3 the enrol counts.
COSAPI_RET infoInto(DevAPI& api, void* device, unsigned long room) {
    unsigned int flags = devinfo::FP_INDEX_END;
    flags |= (room & 1) != 0 ? devinfo::FIRMWARE_VERSION : 0;
    flags |= (room & 2) != 0 ? devinfo::SERIAL_NUMBER : 0;
    flags |= (room & 4) != 0 ? devinfo::COS_VERSION : 0;
    flags |= (room & 8) != 0 ? devinfo::MAX_ENROLL_COUNT : 0;
    _COSAPI_DevInfo info{};
    return api.getDeviceInfo(device, nullptr, flags, &info);
}

void runHid(Operation operation, unsigned long room, void* device, fuzzing::KeyAnswers& answers) {
    BaseAPIEx_HIDKey transport;
    switch (operation) {
        case SKF_DEVINFO: {
            DevAPI_SKFKey key(&transport);
            infoInto(key, device, room);
            break;
        }
        case SKF_LIST: {
            FPAPI_SKFKey key(&transport);
            listInto(key, device, room);
            break;
        }
        case SKF_ENROL_STATE: {
            FPAPI_SKFKey key(&transport);
            enrolState(key, device, answers, room % 2 == 0);
            break;
        }
        case SKF_MATCH_STATE: {
            FPAPI_SKFKey key(&transport);
            matchInto(key, device, room);
            break;
        }
        case KEY_LIST: {
            FPAPI_Key key(&transport);
            listInto(key, device, room);
            break;
        }
        case KEY_ENROL_STATE: {
            FPAPI_Key key(&transport);
            enrolState(key, device, answers, false);
            break;
        }
        case KEY_IMAGE: {
            FPAPI_Key key(&transport);
            imageInto(key, device, 3, room * 1024);
            break;
        }
        case MODULE_LIST: {
            FPAPI_ModuleKey key(&transport);
            listInto(key, device, room);
            break;
        }
        case MODULE_MATCH_STATE: {
            FPAPI_ModuleKey key(&transport);
            matchInto(key, device, room);
            break;
        }
        case MODULE_IMAGE: {
            FPAPI_ModuleKey key(&transport);
            imageInto(key, device, 1, room * 8);
            break;
        }
        case MODULE_EXPORT: {
            FPAPI_ModuleKey key(&transport);
            std::vector<unsigned char> buffer(room * 8);
            unsigned long length = buffer.size();
            key.getEnrollFPData(device, nullptr, room == 0 ? nullptr : buffer.data(), &length);
            break;
        }
        default: {
            FPAPI_ModuleKey key(&transport);
            enrolState(key, device, answers, false);
            break;
        }
    }
}

void runUsb(Operation operation, unsigned long room, void* device) {
    BaseAPIEx_WBFKey transport;
    if (operation == SKF_USB_DEVINFO || operation == SKF_USB_RAW) {
        DevAPI_SKFUKey key(&transport);
        if (operation == SKF_USB_DEVINFO) {
            infoInto(key, device, room);
            return;
        }
        const unsigned char command[] = {0x80, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00};
        std::vector<unsigned char> out(room * 8);
        unsigned long length = out.size();
        key.sendCommand(device, nullptr, command, sizeof(command), room == 0 ? nullptr : out.data(),
                        &length);
        return;
    }
    FPAPI_SKFUKey key(&transport);
    if (operation == SKF_USB_LIST) {
        listInto(key, device, room);
    } else {
        matchInto(key, device, room);
    }
}

bool usesUsb(Operation operation) {
    return operation == SKF_USB_LIST || operation == SKF_USB_MATCH_STATE ||
           operation == SKF_USB_DEVINFO || operation == SKF_USB_RAW;
}

// A module command (a module packet, not an APDU) is answered with a module packet of
// the answer's status byte and data.
bool isModuleCommand(const Bytes& body) {
    emu::HostPacket packet;
    return emu::parsePacket(body.data(), body.size(), std::nullopt, packet) ==
           emu::ParseStatus::Complete;
}

Bytes modulePlain(const Bytes& answer) {
    return answer.empty() ? Bytes{0x00} : answer;
}

void run(const uint8_t* data, size_t size) {
    const auto operation = static_cast<Operation>((data[0] & 0x0F) % kOperationCount);
    const unsigned long room = data[0] >> 4;
    fuzzing::KeyAnswers answers = fuzzing::KeyAnswers::read(data, size);
    if (usesUsb(operation)) {
        emu::FrameFirmware firmware([&](const Bytes& frame) -> std::optional<Bytes> {
            if (emu::parseHostFrame(frame, std::nullopt).status != emu::ParseStatus::Complete) {
                return answers.nextFramed();
            }
            std::optional<Bytes> answer = answers.next();
            if (!answer) {
                return std::nullopt;
            }
            const Bytes plain = modulePlain(*answer);
            return emu::buildReplyFrame(plain[0], Bytes(plain.begin() + 1, plain.end()), nullptr);
        });
        emu::MessageDevice link(firmware);
        runUsb(operation, room, link.device());
        return;
    }
    emu::HidReportLayout layout = emu::HidReportLayout::key();
    if (operation <= SKF_MATCH_STATE || operation == SKF_DEVINFO) {
        layout.channelByte = 0xD0;
    }
    emu::HidReportFirmware firmware(layout, [&](const Bytes& body) -> std::optional<Bytes> {
        std::optional<Bytes> answer = answers.next();
        if (answer && isModuleCommand(body)) {
            return emu::buildPacket(modulePlain(*answer), nullptr);
        }
        return answer;
    });
    emu::MessageDevice link(firmware);
    runHid(operation, room, link.device(), answers);
}

}  // namespace

// A key with a few fingers, completed enrolments and matches, short images, its device
// information and a raw reply.
bool fuzzing::writeSeeds(const std::string& dir) {
    const Bytes ok{0x90, 0x00};
    const Bytes list{1, 2, 7, 0x90, 0x00};
    const Bytes done{0xF1, 0x90, 0x00};
    Bytes id(32, 0x5A);
    id.insert(id.end(), ok.begin(), ok.end());
    Bytes ids(64, 0x3C);
    ids.insert(ids.end(), ok.begin(), ok.end());
    Bytes info(234, 0x31);
    info.insert(info.end(), ok.begin(), ok.end());
    const Bytes version{0x00, 'V', '1', '.', '0'};
    return writeKeySeed(dir, 0, SKF_LIST | 0x40, {list, id}) &&
           writeKeySeed(dir, 1, SKF_ENROL_STATE | 0x20, {done, {4, 0x90, 0x00}, id}) &&
           writeKeySeed(dir, 2, SKF_MATCH_STATE | 0x40, {{0xF8, 0x90, 0x00}, list, id, id}) &&
           writeKeySeed(dir, 3, SKF_USB_LIST | 0x30, {list}) &&
           writeKeySeed(dir, 4, SKF_USB_MATCH_STATE | 0x30, {done, list}) &&
           writeKeySeed(dir, 5, KEY_LIST | 0x20, {list}) &&
           writeKeySeed(dir, 6, KEY_ENROL_STATE, {done, {3, 0x90, 0x00}}) &&
           writeKeySeed(dir, 7, KEY_IMAGE | 0x10,
                        {ok, {0xF0, 0x90, 0x00}, {0xF1, 2, 0x90, 0x00}, ids, ids, ok}) &&
           writeKeySeed(dir, 8, MODULE_LIST | 0x30, {ids}) &&
           writeKeySeed(dir, 9, MODULE_MATCH_STATE | 0x20, {done, ids}) &&
           writeKeySeed(dir, 10, MODULE_IMAGE | 0x50, {{2, 0x90, 0x00}, ids, ids}) &&
           writeKeySeed(dir, 11, MODULE_EXPORT | 0x10, {ids}) &&
           writeKeySeed(dir, 12, MODULE_ENROL_STATE, {done, ids}) &&
           writeKeySeed(dir, 13, SKF_DEVINFO | 0xF0, {info, version}) &&
           writeKeySeed(dir, 14, SKF_USB_DEVINFO | 0x70, {info, version}) &&
           writeKeySeed(dir, 15, SKF_USB_RAW | 0x40, {{0x01, 0x02, 0x6A, 0x82}});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    run(data, size);
    return 0;
}
