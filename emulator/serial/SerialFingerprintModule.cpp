#include "emulator/serial/SerialFingerprintModule.h"

#include "emulator/module/FingerprintFamily.h"
#include "emulator/serial/SerialDevice.h"

namespace emu {

SerialFingerprintModule::SerialFingerprintModule(ModuleIdentity identity)
    : m_module(std::move(identity)) {
    setHandler([this](const Bytes& body) { return m_module.answerBody(body); });
    m_module.setLateReplySink([this](const Bytes& frame) { sendLate(frame); });
}

SerialFingerprintModule::~SerialFingerprintModule() {
    m_module.setLateReplySink(nullptr);
}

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
