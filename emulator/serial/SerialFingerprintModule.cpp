#include "emulator/serial/SerialFingerprintModule.h"

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialDevice.h"

namespace emu {

namespace {

// The plain body of a reply frame that a command family built itself.
std::optional<Bytes> frameBody(const Bytes& frame) {
    const Bytes packet = replyFramePacket(frame);
    HostPacket plain;
    if (parsePacket(packet.data(), packet.size(), std::nullopt, plain) != ParseStatus::Complete) {
        return std::nullopt;
    }
    return plain.body;
}

}  // namespace

SerialFingerprintModule::SerialFingerprintModule(ModuleIdentity identity)
    : m_module(std::move(identity)) {
    setHandler([this](const Bytes& body) { return answer(body); });
    m_module.setLateReplySink([this](const Bytes& frame) { sendLate(frame); });
}

SerialFingerprintModule::~SerialFingerprintModule() {
    m_module.setLateReplySink(nullptr);
}

void SerialFingerprintModule::attach(SerialDevice* line) {
    std::lock_guard<std::mutex> lock(m_lineMutex);
    m_line = line;
}

std::optional<Bytes> SerialFingerprintModule::answer(const Bytes& body) {
    if (body.empty()) {
        return Bytes{status::COMMAND_INVALID};
    }
    const ModuleCore::Handler handler = m_module.core().handler(body[0]);
    if (!handler) {
        return Bytes{status::COMMAND_INVALID};
    }
    const CommandResult result = handler(Bytes(body.begin() + 1, body.end()));
    if (result.frame) {
        return frameBody(*result.frame);
    }
    if (!result.reply) {
        return std::nullopt;
    }
    Bytes reply{result.reply->first};
    reply.insert(reply.end(), result.reply->second.begin(), result.reply->second.end());
    return reply;
}

void SerialFingerprintModule::sendLate(const Bytes& frame) {
    std::lock_guard<std::mutex> lock(m_lineMutex);
    if (m_line != nullptr) {
        m_line->sendRaw(replyFramePacket(frame));
    }
}

}  // namespace emu
