// The second-generation loader: its serial number (00 30) and version (00 31) with
// their status words, the raw pass-through in both forms, the clear and a short
// firmware update, each answer read from the loader's APDU frames; and the sensor
// chip's boot loader, whose raw answers end or let go on a short download.
// Settings: operation (0 information, 1 pass-through, 2 byte-stream pass-through,
// 3 clear, 4 update, 5 boot-loader download), information flags, reply room (0 none,
// 1 small, else large).
#include <cstdarg>

#include "COSAPI/COSAPI.h"
#include "COSAPI/api/DevAPI.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace {

using namespace fuzzing;

constexpr unsigned long kSmallRoom = 8;
constexpr unsigned long kLargeRoom = 0x10000;

void passThrough(Session& session, DevAPI& loader, bool stream) {
    // A module packet (header, flag, length, command) and, for the stream, an APDU.
    static const unsigned char packet[] = {0xEF, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x03, 0xA1};
    static const unsigned char apdu[] = {0x00, 0x31, 0x00, 0x00, 0x00};
    const uint8_t room = session.setting(2) % 3;
    Bytes reply(room == 0 ? 0 : room == 1 ? kSmallRoom : kLargeRoom);
    unsigned long length = reply.size();
    unsigned char* out = reply.empty() ? nullptr : reply.data();
    if (stream) {
        loader.sendCommandEx(session.device(), session.context(), CMDSET_TYPE_BINSTREAM, apdu,
                             static_cast<unsigned long>(sizeof(apdu)), out, &length);
    } else {
        loader.sendCommand(session.device(), session.context(), packet,
                           static_cast<unsigned long>(sizeof(packet)), out, &length);
    }
}

// Two blocks and a short one: open, prepare, three data frames, close.
void bootLoaderDownload(Session& session) {
    COSInstance* instance = session.open(USB_BOOTLOADER, false);
    if (instance == nullptr || instance->m_devAPI == nullptr) {
        return;
    }
    const Bytes image(2 * 4096 + 100, 0xA5);
    instance->m_devAPI->downloadCOS(
        session.device(), session.context(), image.data(), static_cast<unsigned long>(image.size()),
        static_cast<COSAPI_ProgressCallback>(nullptr), static_cast<void*>(nullptr));
}

void drive(Session& session) {
    const uint8_t operation = session.setting(0) % 6;
    if (operation == 5) {
        bootLoaderDownload(session);
        return;
    }
    COSInstance* instance = session.open(USB_WBF_TR560_LOADER, false);
    if (instance == nullptr || instance->m_devAPI == nullptr) {
        return;
    }
    DevAPI& loader = *instance->m_devAPI;
    switch (operation) {
        case 0: {
            _COSAPI_DevInfo info{};
            const unsigned int flags = (session.setting(1) & 1 ? devinfo::SERIAL_NUMBER : 0) |
                                       (session.setting(1) & 2 ? devinfo::COS_VERSION : 0);
            loader.getDeviceInfo(session.device(), session.context(), flags, &info);
            break;
        }
        case 1:
            passThrough(session, loader, false);
            break;
        case 2:
            passThrough(session, loader, true);
            break;
        case 3:
            loader.clearCOS(session.device(), session.context());
            break;
        default: {
            // Two blocks and a short one: start, three blocks, end, close.
            const Bytes image(2 * 4096 + 100, 0x5A);
            loader.updateCOS(session.device(), session.context(), image.data(),
                             static_cast<unsigned long>(image.size()),
                             static_cast<COSAPI_ProgressCallback>(nullptr),
                             static_cast<void*>(nullptr), 1);
            break;
        }
    }
}

std::vector<SeedCase> seeds() {
    return {
        {"information", {0, 3}, {}, true, nullptr},
        {"pass_through", {1, 0, 2}, {}, true, nullptr},
        {"pass_through_length", {1, 0, 0}, {}, true, nullptr},
        {"stream", {2, 0, 2}, {}, true, nullptr},
        {"stream_small_room", {2, 0, 1}, {}, true, nullptr},
        {"clear", {3}, {}, true, nullptr},
        {"update", {4}, {}, true, nullptr},
        {"boot_loader",
         {5},
         std::vector<Reply>(6, Reply{ReplyKind::Raw, {0x00, 0x00}}),
         false,
         nullptr},
        {"boot_loader_refused",
         {5},
         {{ReplyKind::Raw, {0x00, 0x00}}, {ReplyKind::Raw, {0x01}}},
         false,
         nullptr},
    };
}

}  // namespace

const fuzzing::ScriptedTarget fuzzing::kScriptedTarget{Framing::Loader, 3, drive, seeds};
