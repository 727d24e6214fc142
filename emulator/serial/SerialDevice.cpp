/*
 * Plays the device end of a serial line, turning host transfers into firmware calls and queued
 * reply bytes. A write goes from exchange to receive, which runs the firmware at once and passes
 * its answers to schedule; deliver appends answer bytes to m_toHost, from which give serves reads.
 * The queue has no message borders, so one read may end inside an answer or run across two. The
 * public methods and exchange take the same recursive mutex, which lets a firmware call sendRaw
 * from inside its own receive.
 */
#include "emulator/serial/SerialDevice.h"

#include <algorithm>

namespace emu {

SerialDevice::SerialDevice(SerialFirmware& firmware)
    : TimedDevice(kDeviceType, "serial"), m_firmware(firmware) {}

// Sets the count rather than adding to it, so a second call replaces what was left and 0 ends the
// fault.
void SerialDevice::corruptReplies(unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_corruptReplies = n;
}

void SerialDevice::corruptCommands(unsigned n) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_corruptCommands = n;
}

// These bytes skip the firmware and the reply fault, and they are not logged in m_replies.
void SerialDevice::sendRaw(const Bytes& bytes) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_toHost.insert(m_toHost.end(), bytes.begin(), bytes.end());
    wake();
}

// Takes no lock of its own, so the caller must already hold m_mutex.
void SerialDevice::deliver(Bytes answer) {
    m_toHost.insert(m_toHost.end(), answer.begin(), answer.end());
}

// The two corruption counters keep their values here, so a pending fault still hits the next
// traffic.
void SerialDevice::clear() {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_fromHost.clear();
    m_toHost.clear();
    m_writes.clear();
    m_reads.clear();
    m_replies.clear();
    m_writeTimeouts.clear();
    m_readTimeouts.clear();
}

std::vector<Bytes> SerialDevice::writes() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_writes;
}

std::vector<size_t> SerialDevice::reads() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_reads;
}

std::vector<Bytes> SerialDevice::replies() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_replies;
}

std::vector<uint64_t> SerialDevice::writeTimeouts() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_writeTimeouts;
}

std::vector<uint64_t> SerialDevice::readTimeouts() const {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_readTimeouts;
}

DEVIO_RET SerialDevice::exchange(const _deviceContext* control, const unsigned char* out,
                                 size_t outLength, unsigned char* in, size_t* inLength) {
    if (control == nullptr) {
        return devio::ARGUMENTBAD;
    }
    std::unique_lock<std::recursive_mutex> lock(m_mutex);
    // A timeout value counts only when its enable flag is set; otherwise 0 is logged, whatever the
    // field holds.
    const uint64_t timeout = control->timeoutEnabled != 0 ? control->timeout : 0;
    if (control->direction == devdir::WRITE) {
        m_writeTimeouts.push_back(timeout);
        return receive(out, outLength);
    }
    if (control->direction == devdir::BULK_READ) {
        m_readTimeouts.push_back(timeout);
        awaitAnswer(lock, *control);
        return give(in, inLength);
    }
    return devio::ARGUMENTBAD;
}

DEVIO_RET SerialDevice::receive(const unsigned char* out, size_t outLength) {
    if (out == nullptr && outLength != 0) {
        return devio::ARGUMENTBAD;
    }
    // The log takes the copy before the bit flip, so writes() shows what the host sent and not
    // what the firmware read.
    Bytes written(out, out + outLength);
    m_writes.push_back(written);
    // An empty write has no last byte to flip and does not use up a fault.
    if (m_corruptCommands > 0 && !written.empty()) {
        --m_corruptCommands;
        written.back() ^= 0x01;
    }
    m_fromHost.insert(m_fromHost.end(), written.begin(), written.end());
    std::vector<Bytes> answers;
    m_firmware.receive(m_fromHost, answers);
    std::vector<Bytes> sent;
    for (Bytes& answer : answers) {
        if (m_corruptReplies > 0 && !answer.empty()) {
            --m_corruptReplies;
            answer.back() ^= 0x01;
        }
        // Logged after the flip, unlike the host's writes: a corrupted answer appears in replies()
        // as corrupted.
        m_replies.push_back(answer);
        sent.push_back(std::move(answer));
    }
    schedule(std::move(sent));
    return devio::OK;
}

DEVIO_RET SerialDevice::give(unsigned char* in, size_t* inLength) {
    if (in == nullptr || inLength == nullptr) {
        return devio::ARGUMENTBAD;
    }
    // Logged before the queue is checked, so a read that times out is recorded too.
    m_reads.push_back(*inLength);
    if (m_toHost.empty()) {
        return devio::TIMEOUT;
    }
    // A short read leaves the rest queued: with 12 bytes waiting and 8 asked for, 8 are copied and
    // 4 stay for the next read.
    const size_t count = std::min(*inLength, m_toHost.size());
    std::copy(m_toHost.begin(), m_toHost.begin() + static_cast<std::ptrdiff_t>(count), in);
    m_toHost.erase(m_toHost.begin(), m_toHost.begin() + static_cast<std::ptrdiff_t>(count));
    *inLength = count;
    return devio::OK;
}

}  // namespace emu
