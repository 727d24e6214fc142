// Seeds from the module emulator: the target runs against an emulated module, and
// each reply the module gives is kept in the form the scripted module replays.
#include <chrono>
#include <cstring>
#include <thread>

#include "COSAPI/management/WBFFamilyValues.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "emulator/module/ModuleEmulator.h"
#include "fuzz/harness/ScriptedTarget.h"

namespace fuzzing {

namespace {

constexpr _DEV_DEVTYPE kRecorderType = 0x7F01;
constexpr size_t kPrefixSize = 7;        // "VNRK", C0, 2-byte length
constexpr size_t kPacketHeaderSize = 8;  // EF 01 FF FF 00, flag, 2-byte body length
constexpr size_t kCrcSize = 2;

// Forwards to the emulated module and keeps what each read brought.
struct Recorder {
    // Opened and disconnected by recordRun; it must stay connected for as long as the recording
    // device is in use.
    DeviceIoHandle* inner;
    Framing framing;
    std::vector<Reply> replies;

    // Reduces a read to the smallest form that replays the same way. With status and 4 data bytes
    // the body is 5, so a plain module read is 7 + 8 + 5 + 2 = 22 bytes, and only the 5 are kept
    // as a framed reply. Whatever does not fit that layout stays raw, byte for byte.
    Reply replyOf(DEVIO_RET ret, const unsigned char* in, size_t length) const {
        Reply reply;
        if (ret == devio::TIMEOUT) {
            reply.kind = ReplyKind::Timeout;
            return reply;
        }
        if (ret != devio::OK) {
            reply.kind = ReplyKind::Failure;
            return reply;
        }
        reply.payload.assign(in, in + length);
        reply.kind = ReplyKind::Raw;
        // Must come before the prefix is stripped: a shorter read would make the lengths below
        // wrap.
        if (length < kPrefixSize) {
            return reply;
        }
        if (framing == Framing::Loader) {
            reply.payload.assign(in + kPrefixSize, in + length);
            reply.kind = ReplyKind::Framed;
            return reply;
        }
        // A plain module frame becomes its body (status and data); an encrypted one
        // stays raw.
        const unsigned char* packet = in + kPrefixSize;
        const size_t packetLength = length - kPrefixSize;
        if (packetLength < kPacketHeaderSize + kCrcSize || packet[5] != 0) {
            return reply;
        }
        const size_t body = static_cast<size_t>(packet[6] << 8 | packet[7]);
        // The replay builds a new frame around the body, so a packet whose length field disagrees
        // with its real size has to stay raw to keep that disagreement.
        if (body + kPacketHeaderSize + kCrcSize != packetLength) {
            return reply;
        }
        reply.payload.assign(packet + kPacketHeaderSize, packet + kPacketHeaderSize + body);
        reply.kind = ReplyKind::Framed;
        return reply;
    }
};

// The context is the Recorder that recordRun passes on connecting; as the transport handle it
// comes back to sendRecorded, which casts it to that type.
DEVIO_RET connectRecorder(const char*, void* context, void** transportHandle) {
    *transportHandle = context;
    return devio::OK;
}

// Nothing to release: the Recorder is a local of recordRun.
DEVIO_RET disconnectRecorder(void*, void*) {
    return devio::OK;
}

DEVIO_RET sendRecorded(void* transportHandle, const _deviceContext* control,
                       const unsigned char* out, size_t outLength, unsigned char* in,
                       size_t* inLength) {
    auto* recorder = static_cast<Recorder*>(transportHandle);
    const DEVIO_RET ret =
        DeviceIo_SendCmd_Ex(recorder->inner, control, out, outLength, in, inLength);
    // Writes are forwarded but not kept, as the script holds reads only. A null control counts as
    // a read, just as in ScriptedModule::exchange.
    if (control != nullptr && control->direction == devdir::WRITE) {
        return ret;
    }
    recorder->replies.push_back(
        recorder->replyOf(ret, in, ret == devio::OK && inLength != nullptr ? *inLength : 0));
    return ret;
}

const DevFuncList kRecorderFunctions = {nullptr, connectRecorder, disconnectRecorder, sendRecorded,
                                        nullptr};

// `count` goes in as the room in `elements` and comes back as the number found. Anything but
// exactly one device gives null, so the run cannot attach to the wrong one.
DeviceIoHandle* connectOnlyDevice() {
    DeviceIoEnumElement elements[4];
    size_t count = 4;
    if (DeviceIo_EnumDevice_Ex(nullptr, elements, &count) != devio::OK || count != 1) {
        return nullptr;
    }
    DeviceIoHandle* handle = nullptr;
    DeviceIo_Connect_Ex(&elements[0], nullptr, &handle);
    return handle;
}

// Sends the to-loader command and waits until the loader is the one device on the bus.
bool restartAsLoader(emu::ModuleEmulator& module) {
    DeviceIoHandle* device = connectOnlyDevice();
    if (device == nullptr) {
        return false;
    }
    BaseAPIEx_WBFKey transport;
    CmdSet_SModule command;
    CmdSet_SModule reply;
    command.compose(0xFD, wbf_family::kToLoaderGuard, sizeof(wbf_family::kToLoaderGuard));
    reply.resetInData();
    ProtocalParam_WBFKey param;
    _cosDeviceContext ctx{};
    ctx.timeoutEnabled = 1;
    ctx.timeout = 500;
    // The outcome is not checked here; the polling below decides whether the restart worked.
    transport.sendCommand(device, &ctx, nullptr, nullptr, &param, &command, &reply);
    DeviceIo_DisConnect_Ex(device, nullptr);
    // Up to 200 tries 10 ms apart, about two seconds of waiting. Both conditions must hold, since
    // the caller connects to the only device on the bus next.
    for (int i = 0; i < 200; ++i) {
        DeviceIoEnumElement elements[4];
        size_t count = 4;
        if (module.inLoader() && DeviceIo_EnumDevice_Ex(nullptr, elements, &count) == devio::OK &&
            count == 1) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// The order matters: the bus is emptied first because connectOnlyDevice accepts a single device,
// and the module is prepared and restarted before the recorder connects, so that the connection is
// to the device in its final state.
bool recordRun(const ScriptedTarget& target, const SeedCase& seed, std::vector<Reply>* replies) {
    usbemu::EmulatedBus::instance().unplugAll();
    emu::ModuleEmulator module;
    if (seed.prepare) {
        seed.prepare(module);
    }
    if (seed.loader && !restartAsLoader(module)) {
        return false;
    }
    Recorder recorder{connectOnlyDevice(), target.framing, {}};
    if (recorder.inner == nullptr ||
        DeviceIo_AddUserDeviceType(kRecorderType, &kRecorderFunctions) != devio::OK) {
        return false;
    }
    DeviceIoEnumElement element{};
    element.devType = kRecorderType;
    std::strcpy(element.name, "recorder");
    DeviceIoHandle* device = nullptr;
    // The block ends the session, and with it the objects it opened, before their device is
    // disconnected. The recorder's type and the inner connection go after that, as the recording
    // device forwards to the inner one.
    if (DeviceIo_Connect_Ex(&element, &recorder, &device) == devio::OK) {
        Session session(device, seed.settings);
        target.drive(session);
    }
    if (device != nullptr) {
        DeviceIo_DisConnect_Ex(device, nullptr);
    }
    DeviceIo_DeleteUserDeviceType(kRecorderType);
    DeviceIo_DisConnect_Ex(recorder.inner, nullptr);
    *replies = std::move(recorder.replies);
    return true;
}

}  // namespace

bool captureSeed(const ScriptedTarget& target, const SeedCase& seed, Bytes* input) {
    std::vector<Reply> replies = seed.script;
    // A given script is used as it stands; only an empty one leads to a captured run.
    if (replies.empty() && !recordRun(target, seed, &replies)) {
        return false;
    }
    Bytes settings = seed.settings;
    // The replay splits the input at settingsSize, so the settings must fill exactly that many
    // bytes: {2} with a size of 3 becomes 2, 0, 0. The padding agrees with the captured run, where
    // Session::setting gives 0 past the end.
    settings.resize(target.settingsSize, 0);
    *input = settings;
    const Bytes script = writeScript(replies);
    input->insert(input->end(), script.begin(), script.end());
    return true;
}

}  // namespace fuzzing
