#include "emulator/serial/SerialDevice.h"

#include <algorithm>
#include <cstring>

namespace emu {

namespace {

DEVIO_RET connectSerial(const char*, void* context, void** transportHandle) {
    *transportHandle = context;
    return devio::OK;
}

DEVIO_RET disconnectSerial(void*, void*) {
    return devio::OK;
}

DEVIO_RET sendSerial(void* transportHandle, const _deviceContext* control, const unsigned char* out,
                     size_t outLength, unsigned char* in, size_t* inLength) {
    return static_cast<SerialDevice*>(transportHandle)
        ->exchange(control, out, outLength, in, inLength);
}

const DevFuncList kSerialFunctions = {nullptr, connectSerial, disconnectSerial, sendSerial,
                                      nullptr};

}  // namespace

SerialDevice::SerialDevice(SerialFirmware& firmware) : m_firmware(firmware) {
    if (DeviceIo_AddUserDeviceType(kDeviceType, &kSerialFunctions) != devio::OK) {
        return;
    }
    DeviceIoEnumElement element{};
    element.devType = kDeviceType;
    std::strcpy(element.name, "serial");
    DeviceIo_Connect_Ex(&element, this, &m_device);
}

SerialDevice::~SerialDevice() {
    if (m_device != nullptr) {
        DeviceIo_DisConnect_Ex(m_device, nullptr);
    }
    DeviceIo_DeleteUserDeviceType(kDeviceType);
}

void SerialDevice::loseReplies(unsigned n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lose = n;
}

void SerialDevice::corruptReplies(unsigned n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptReplies = n;
}

void SerialDevice::corruptCommands(unsigned n) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptCommands = n;
}

void SerialDevice::sendRaw(const Bytes& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_toHost.insert(m_toHost.end(), bytes.begin(), bytes.end());
}

void SerialDevice::clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fromHost.clear();
    m_toHost.clear();
    m_writes.clear();
    m_reads.clear();
    m_replies.clear();
}

std::vector<Bytes> SerialDevice::writes() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writes;
}

std::vector<size_t> SerialDevice::reads() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_reads;
}

std::vector<Bytes> SerialDevice::replies() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_replies;
}

DEVIO_RET SerialDevice::exchange(const _deviceContext* control, const unsigned char* out,
                                 size_t outLength, unsigned char* in, size_t* inLength) {
    if (control == nullptr) {
        return devio::ARGUMENTBAD;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (control->direction == devdir::WRITE) {
        return receive(out, outLength);
    }
    if (control->direction == devdir::BULK_READ) {
        return give(in, inLength);
    }
    return devio::ARGUMENTBAD;
}

DEVIO_RET SerialDevice::receive(const unsigned char* out, size_t outLength) {
    if (out == nullptr && outLength != 0) {
        return devio::ARGUMENTBAD;
    }
    Bytes written(out, out + outLength);
    m_writes.push_back(written);
    if (m_corruptCommands > 0 && !written.empty()) {
        --m_corruptCommands;
        written.back() ^= 0x01;
    }
    m_fromHost.insert(m_fromHost.end(), written.begin(), written.end());
    std::vector<Bytes> answers;
    m_firmware.receive(m_fromHost, answers);
    for (Bytes& answer : answers) {
        if (m_lose > 0) {
            --m_lose;
            continue;
        }
        if (m_corruptReplies > 0 && !answer.empty()) {
            --m_corruptReplies;
            answer.back() ^= 0x01;
        }
        m_toHost.insert(m_toHost.end(), answer.begin(), answer.end());
        m_replies.push_back(std::move(answer));
    }
    return devio::OK;
}

DEVIO_RET SerialDevice::give(unsigned char* in, size_t* inLength) {
    if (in == nullptr || inLength == nullptr) {
        return devio::ARGUMENTBAD;
    }
    m_reads.push_back(*inLength);
    if (m_toHost.empty()) {
        return devio::TIMEOUT;
    }
    const size_t count = std::min(*inLength, m_toHost.size());
    std::copy(m_toHost.begin(), m_toHost.begin() + static_cast<std::ptrdiff_t>(count), in);
    m_toHost.erase(m_toHost.begin(), m_toHost.begin() + static_cast<std::ptrdiff_t>(count));
    *inLength = count;
    return devio::OK;
}

}  // namespace emu
