/*
 * Joins a module emulator to the serial packet layer. A packet's plain body goes through the
 * handler to the module and its reply returns the same way, while late replies take a second path
 * through sendLate to the attached line. The line pointer has its own mutex, held for the whole
 * send.
 */
#include "emulator/serial/SerialFingerprintModule.h"

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialDevice.h"

namespace emu {

SerialFingerprintModule::SerialFingerprintModule(ModuleIdentity identity)
    : m_module(std::move(identity)) {
    setHandler([this](const Bytes& body) {
        std::optional<Bytes> reply = m_module.answerBody(body);
        // A channel key the host handed over applies on this line from the next command on.
        if (const std::optional<ChannelKeys> keys = m_module.core().channelKeys()) {
            setChannelKeys(*keys);
        }
        return reply;
    });
    m_module.setLateReplySink([this](const Bytes& frame) { sendLate(frame); });
}

SerialFingerprintModule::~SerialFingerprintModule() {
    // The sink captures this and uses m_line and m_lineMutex, which are destroyed before m_module,
    // so it has to go first.
    m_module.setLateReplySink(nullptr);
}

// Waits for a late send in progress, so once this returns the previous line is no longer used
// here.
void SerialFingerprintModule::attach(SerialDevice* line) {
    std::lock_guard<std::mutex> lock(m_lineMutex);
    m_line = line;
}

void SerialFingerprintModule::sendLate(const Bytes& frame) {
    std::lock_guard<std::mutex> lock(m_lineMutex);
    if (m_line != nullptr) {
        m_line->sendRaw(replyFramePacket(frame));
    }
}

}  // namespace emu
