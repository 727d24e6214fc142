/*
 * Carries whole messages between the host and a firmware object. exchange() logs the call, applies
 * a planned failure, gives written bytes to the firmware and schedules its answers, then waits for
 * one if the caller can take it. The public methods work under one recursive mutex, as the queue,
 * the log and the planned failure are shared.
 */
#include "emulator/devices/MessageDevice.h"

#include <algorithm>

namespace emu {

MessageDevice::MessageDevice(DeviceFirmware& firmware)
    : TimedDevice(kDeviceType, "message-device"), m_firmware(firmware) {}

void MessageDevice::queue(Bytes answer) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_answers.push_back(std::move(answer));
    // Lets a call already waiting in exchange() notice the new answer.
    wake();
}

void MessageDevice::queueAtNextWrite(std::vector<Bytes> answers) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Replaces a set still waiting for a write; the two are not joined.
    m_atNextWrite = std::move(answers);
}

void MessageDevice::failNextCall(DEVIO_RET code, int32_t direction) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_failure = code;
    m_failureDirection = direction;
}

void MessageDevice::clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_answers.clear();
    m_calls.clear();
    // Drops a planned failure too, but the answer to reset stays set.
    m_failure = devio::OK;
    m_atNextWrite.clear();
}

void MessageDevice::setAnswerToReset(Bytes answer) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_answerToReset = std::move(answer);
}

DEVIO_RET MessageDevice::reset(unsigned char* buffer, size_t* length) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_answerToReset.empty()) {
        return UserDevice::reset(buffer, length);
    }
    if (buffer == nullptr || length == nullptr) {
        return devio::ARGUMENTBAD;
    }
    // A buffer that is too small is left untouched, and so is the length.
    if (*length < m_answerToReset.size()) {
        return devio::BUFFER_TOO_SMALL;
    }
    std::copy(m_answerToReset.begin(), m_answerToReset.end(), buffer);
    *length = m_answerToReset.size();
    return devio::OK;
}

std::vector<HostCall> MessageDevice::calls() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_calls;
}

size_t MessageDevice::queued() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_answers.size();
}

DEVIO_RET MessageDevice::exchange(const _deviceContext* control, const unsigned char* out,
                                  size_t outLength, unsigned char* in, size_t* inLength) {
    if (control == nullptr || (out == nullptr && outLength != 0)) {
        return devio::ARGUMENTBAD;
    }
    // A unique_lock, because awaitAnswer() is handed the lock itself.
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    HostCall call;
    call.control = *control;
    call.out.assign(out, out + outLength);
    call.read = in != nullptr && inLength != nullptr;
    call.capacity = call.read ? *inLength : 0;
    // Logged before the failure test, so calls() also lists calls that were made to fail.
    m_calls.push_back(call);
    if (m_failure != devio::OK &&
        (m_failureDirection == kAnyDirection || m_failureDirection == control->direction)) {
        const DEVIO_RET failure = m_failure;
        m_failure = devio::OK;
        return failure;
    }
    if (outLength != 0) {
        // The firmware appends to this list, which puts the device's own answers ahead of its
        // reply. Calls without output leave them waiting.
        std::vector<Bytes> answers = std::move(m_atNextWrite);
        m_atNextWrite.clear();
        m_firmware.receive(*control, call.out, answers);
        schedule(std::move(answers));
    }
    if (!call.read) {
        return devio::OK;
    }
    // A write never takes an answer, even with room for one: it reports length 0 and the queue
    // keeps its answers for a later read.
    if (control->direction == devdir::WRITE) {
        *inLength = 0;
        return devio::OK;
    }
    awaitAnswer(lock, *control);
    return give(in, inLength);
}

// Expects the mutex to be held. Each answer serves one read: if the room is 10 bytes and the
// answer 64, the other 54 are lost with the pop.
DEVIO_RET MessageDevice::give(unsigned char* in, size_t* inLength) {
    if (m_answers.empty()) {
        return devio::TIMEOUT;
    }
    const Bytes& answer = m_answers.front();
    const size_t count = std::min(*inLength, answer.size());
    std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(count), in);
    *inLength = count;
    m_answers.pop_front();
    return devio::OK;
}

}  // namespace emu
