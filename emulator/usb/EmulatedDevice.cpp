/*
 * Keeps the host's state on one emulated USB device and answers libusb calls on it with libusb
 * codes. A call takes m_mutex, checks that its generation is still the present attachment where it
 * names one, then works on claims, driver bindings, faults and counters or hands the transfer to
 * the model. IN transfers, timeout faults and late claims wait on m_changed, which gives up the
 * lock meanwhile, so presence is checked again after waking. Code that changes what a waiter looks
 * for must notify m_changed. Model callbacks run with the lock held and must not call back into
 * the device.
 */
#include "emulator/usb/EmulatedDevice.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace usbemu {

namespace {

// Holds one flag per interface in order, so an interface number indexes the result. The
// constructor and attach() both start from it, which is how a detached driver comes back after a
// replug.
std::vector<bool> boundAtPlug(const DeviceDescription& description) {
    std::vector<bool> bound;
    for (const InterfaceDescription& interface : description.interfaces) {
        bound.push_back(interface.kernelDriver);
    }
    return bound;
}

}  // namespace

EmulatedDevice::EmulatedDevice(const DeviceDescription& description,
                               std::shared_ptr<DeviceModel> model, const Attachment& attachment)
    : m_description(description),
      m_model(std::move(model)),
      m_attachment(attachment),
      m_kernelBound(boundAtPlug(description)) {}

Attachment EmulatedDevice::attachment() {
    Lock lock(m_mutex);
    return m_attachment;
}

// Handles opened before carry the old generation, so present() stays false for them although the
// device is plugged again. Queued faults and statistics are not cleared and carry over.
void EmulatedDevice::attach(const Attachment& attachment) {
    Lock lock(m_mutex);
    m_attachment = attachment;
    m_plugged = true;
    m_claimedBy.clear();
    m_kernelBound = boundAtPlug(m_description);
    // Coming back means a power cycle.
    m_model->onReset();
    m_changed.notify_all();
}

void EmulatedDevice::detachFromBus() {
    Lock lock(m_mutex);
    m_plugged = false;
    m_claimedBy.clear();
    m_changed.notify_all();
}

int EmulatedDevice::deviceDescriptor(DeviceDescription& description) {
    Lock lock(m_mutex);
    if (m_descriptorFault == DescriptorFault::Device) {
        return LIBUSB_ERROR_IO;
    }
    description = m_description;
    return LIBUSB_SUCCESS;
}

int EmulatedDevice::configDescriptor(DeviceDescription& description) {
    Lock lock(m_mutex);
    if (m_descriptorFault == DescriptorFault::Configuration) {
        return LIBUSB_ERROR_IO;
    }
    description = m_description;
    return LIBUSB_SUCCESS;
}

int EmulatedDevice::open(uint64_t generation) {
    Lock lock(m_mutex);
    if (!present(generation)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    // Returns before the counters move, so a refused open needs no matching close().
    if (m_openError != 0) {
        return m_openError;
    }
    ++m_stats.opens;
    ++m_stats.openHandles;
    return LIBUSB_SUCCESS;
}

void EmulatedDevice::close(uint64_t generation, const void* owner) {
    Lock lock(m_mutex);
    // After a replug the claims belong to handles of the new attachment, so a stale handle must
    // not touch them. Its close still counts below, because its open was counted.
    if (present(generation)) {
        const size_t claims = m_claimedBy.size();
        for (auto it = m_claimedBy.begin(); it != m_claimedBy.end();) {
            it = it->second == owner ? m_claimedBy.erase(it) : std::next(it);
        }
        // The model hears of the release once, however many interfaces the handle held, and not at
        // all when it held none.
        if (m_claimedBy.size() != claims) {
            m_model->onReleased();
        }
        m_changed.notify_all();
    }
    ++m_stats.closes;
    --m_stats.openHandles;
}

int EmulatedDevice::reset(uint64_t generation) {
    Lock lock(m_mutex);
    if (!present(generation)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    resetLocked();
    return LIBUSB_SUCCESS;
}

void EmulatedDevice::resetFromDevice() {
    Lock lock(m_mutex);
    resetLocked();
}

// The caller must hold m_mutex. A reset leaves the generation as it was, so the bumped m_resets is
// what tells a waiting transfer about it. Claims and driver bindings stay.
void EmulatedDevice::resetLocked() {
    m_model->onReset();
    ++m_resets;
    ++m_stats.resets;
    m_changed.notify_all();
}

int EmulatedDevice::claim(uint64_t generation, const void* owner, int interfaceNumber) {
    Lock lock(m_mutex);
    const int ret = checkAccess(generation, interfaceNumber);
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    const auto it = m_claimedBy.find(interfaceNumber);
    // Claiming again through the same handle succeeds without counting another claim.
    if (it != m_claimedBy.end() && it->second == owner) {
        return LIBUSB_SUCCESS;
    }
    // The wait gives up the lock, so `it` may dangle afterwards and is not used again. A false
    // result means either still held or device gone; present() tells them apart.
    if (it != m_claimedBy.end() && !waitForRelease(lock, generation, interfaceNumber)) {
        return present(generation) ? LIBUSB_ERROR_BUSY : LIBUSB_ERROR_NO_DEVICE;
    }
    // A bound kernel driver blocks the claim even when no handle holds the interface, so
    // detachKernelDriver() has to come first.
    if (m_kernelBound[interfaceNumber]) {
        return LIBUSB_ERROR_BUSY;
    }
    m_claimedBy[interfaceNumber] = owner;
    ++m_stats.claims;
    return LIBUSB_SUCCESS;
}

bool EmulatedDevice::waitForRelease(Lock& lock, uint64_t generation, int interfaceNumber) {
    if (m_lateClaims == 0) {
        return false;
    }
    // The count is used up even if the wait fails. After claimLate(1), the first contested claim
    // waits and the second is refused at once.
    --m_lateClaims;
    // The predicate also turns true when the device leaves, so presence is tested once more to
    // keep that from passing as a release.
    return m_changed.wait_for(lock, std::chrono::milliseconds(kLateClaimWaitMs), [&] {
        return !present(generation) || m_claimedBy.count(interfaceNumber) == 0;
    }) && present(generation);
}

int EmulatedDevice::release(uint64_t generation, const void* owner, int interfaceNumber) {
    Lock lock(m_mutex);
    if (!present(generation)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    const auto it = m_claimedBy.find(interfaceNumber);
    if (it == m_claimedBy.end() || it->second != owner) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    m_claimedBy.erase(it);
    m_model->onReleased();
    m_changed.notify_all();
    return LIBUSB_SUCCESS;
}

int EmulatedDevice::detachKernelDriver(uint64_t generation, int interfaceNumber) {
    Lock lock(m_mutex);
    const int ret = checkAccess(generation, interfaceNumber);
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    if (!m_kernelBound[interfaceNumber]) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    m_kernelBound[interfaceNumber] = false;
    ++m_stats.detaches;
    return LIBUSB_SUCCESS;
}

int EmulatedDevice::attachKernelDriver(uint64_t generation, int interfaceNumber) {
    Lock lock(m_mutex);
    const int ret = checkAccess(generation, interfaceNumber);
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    if (!m_description.interfaces[interfaceNumber].kernelDriver) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    // Any claim blocks the driver, the caller's own included, so a handle releases the interface
    // first and attaches afterwards.
    if (m_kernelBound[interfaceNumber] || m_claimedBy.count(interfaceNumber) != 0) {
        return LIBUSB_ERROR_BUSY;
    }
    m_kernelBound[interfaceNumber] = true;
    ++m_stats.attaches;
    return LIBUSB_SUCCESS;
}

int EmulatedDevice::transfer(uint64_t generation, const void* owner, uint8_t endpoint,
                             EndpointType type, unsigned char* data, int length, int* transferred,
                             unsigned int timeout) {
    int ignored = 0;
    // Zeroed before any check, so a refused transfer reports 0 bytes. The local stands in when the
    // caller passes null for the count.
    int& done = transferred != nullptr ? *transferred : ignored;
    done = 0;
    if (length < 0 || (data == nullptr && length > 0)) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    Lock lock(m_mutex);
    if (!present(generation)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    int ret = checkEndpoint(owner, endpoint, type);
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    // Counted after the endpoint is accepted but before a fault is taken, so a faulted transfer
    // counts and a refused one does not.
    ++m_stats.transfers[endpoint];
    m_stats.lastTimeouts[endpoint] = timeout;
    ret = takeFault(lock, endpoint, timeout);
    if (ret != LIBUSB_SUCCESS) {
        // takeFault() may have given up the lock while it ran out the timeout, so a device that
        // left meanwhile overrides the fault's code.
        return present(generation) ? ret : LIBUSB_ERROR_NO_DEVICE;
    }
    if ((endpoint & LIBUSB_ENDPOINT_IN) != 0) {
        return transferIn(lock, generation, endpoint, data, length, &done, timeout);
    }
    return transferOut(endpoint, data, length, &done);
}

int EmulatedDevice::transferOut(uint8_t endpoint, const unsigned char* data, int length,
                                int* transferred) {
    const std::vector<uint8_t> bytes(data, data + length);
    m_model->onOut(endpoint, bytes);
    *transferred = length;
    // The data may have given the model something to answer, so waiting IN transfers ask it again.
    m_changed.notify_all();
    return LIBUSB_SUCCESS;
}

// Asks the model until it has a reply, sleeping between tries. The deadline is fixed up front, so
// repeated wake-ups do not lengthen the timeout; a timeout of 0 waits without limit.
int EmulatedDevice::transferIn(Lock& lock, uint64_t generation, uint8_t endpoint,
                               unsigned char* data, int length, int* transferred,
                               unsigned int timeout) {
    const uint64_t resets = m_resets;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
    std::vector<uint8_t> reply;
    while (!m_model->onIn(endpoint, static_cast<size_t>(length), reply)) {
        reply.clear();
        const bool changed = waitForChange(lock, timeout != 0, deadline);
        // The order matters: if the device left or was reset just as the deadline passed, that is
        // reported instead of a timeout, and onInTimeout() is not called.
        if (!present(generation)) {
            return LIBUSB_ERROR_NO_DEVICE;
        }
        if (m_resets != resets) {
            return LIBUSB_ERROR_IO;
        }
        if (!changed) {
            m_model->onInTimeout(endpoint);
            return LIBUSB_ERROR_TIMEOUT;
        }
    }
    // A reply longer than the buffer is cut: 100 bytes for a length of 64 copies 64, reports 64
    // and answers LIBUSB_ERROR_OVERFLOW.
    const size_t copied = std::min(reply.size(), static_cast<size_t>(length));
    if (copied > 0) {
        memcpy(data, reply.data(), copied);
    }
    *transferred = static_cast<int>(copied);
    return reply.size() > copied ? LIBUSB_ERROR_OVERFLOW : LIBUSB_SUCCESS;
}

bool EmulatedDevice::waitForChange(Lock& lock, bool limited,
                                   std::chrono::steady_clock::time_point deadline) {
    if (!limited) {
        m_changed.wait(lock);
        return true;
    }
    // A spurious wake-up counts as a change too; it only makes the caller ask the model once more.
    return m_changed.wait_until(lock, deadline) == std::cv_status::no_timeout;
}

int EmulatedDevice::takeFault(Lock& lock, uint8_t endpoint, unsigned int timeout) {
    const auto it = m_faults.find(endpoint);
    if (it == m_faults.end() || it->second.empty()) {
        return LIBUSB_SUCCESS;
    }
    const TransferFault fault = it->second.front();
    it->second.pop_front();
    switch (fault) {
        case TransferFault::Failed:
            return LIBUSB_ERROR_IO;
        case TransferFault::Stall:
            return LIBUSB_ERROR_PIPE;
        case TransferFault::Timeout:
            break;
    }
    if (timeout != 0) {
        // Runs the whole timeout unless the device leaves or resets meanwhile.
        const uint64_t resets = m_resets;
        // No generation is passed in, but transfer() has just checked it under this same lock, so
        // the current one is the caller's.
        const Attachment at = m_attachment;
        m_changed.wait_for(lock, std::chrono::milliseconds(timeout),
                           [&] { return !present(at.generation) || m_resets != resets; });
    }
    return LIBUSB_ERROR_TIMEOUT;
}

bool EmulatedDevice::present(uint64_t generation) const {
    return m_plugged && m_attachment.generation == generation;
}

int EmulatedDevice::checkAccess(uint64_t generation, int interfaceNumber) const {
    if (!present(generation)) {
        return LIBUSB_ERROR_NO_DEVICE;
    }
    if (interfaceNumber < 0 ||
        static_cast<size_t>(interfaceNumber) >= m_description.interfaces.size()) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    return LIBUSB_SUCCESS;
}

// The endpoint must exist with the transfer's type, on an interface that this owner
// claimed or that nobody holds.
int EmulatedDevice::checkEndpoint(const void* owner, uint8_t endpoint, EndpointType type) const {
    // The first descriptor with this address decides, looking through all alternate settings. An
    // unknown address and a bulk transfer on an interrupt endpoint both give LIBUSB_ERROR_IO.
    for (size_t number = 0; number < m_description.interfaces.size(); ++number) {
        for (const AltSettingDescription& setting : m_description.interfaces[number].altSettings) {
            for (const EndpointDescription& described : setting.endpoints) {
                if (described.address != endpoint) {
                    continue;
                }
                if (described.type != type) {
                    return LIBUSB_ERROR_IO;
                }
                const auto claimed = m_claimedBy.find(static_cast<int>(number));
                if (claimed != m_claimedBy.end()) {
                    return claimed->second == owner ? LIBUSB_SUCCESS : LIBUSB_ERROR_BUSY;
                }
                return m_kernelBound[number] ? LIBUSB_ERROR_BUSY : LIBUSB_SUCCESS;
            }
        }
    }
    return LIBUSB_ERROR_IO;
}

void EmulatedDevice::update(const std::function<void(DeviceModel&)>& change) {
    Lock lock(m_mutex);
    change(*m_model);
    m_changed.notify_all();
}

void EmulatedDevice::failTransfers(uint8_t endpoint, TransferFault fault, unsigned count) {
    Lock lock(m_mutex);
    // Queued behind faults still pending: two Stalls and then one Timeout give PIPE, PIPE,
    // TIMEOUT, after which transfers on the endpoint run normally.
    m_faults[endpoint].insert(m_faults[endpoint].end(), count, fault);
}

void EmulatedDevice::failDescriptor(DescriptorFault fault) {
    Lock lock(m_mutex);
    m_descriptorFault = fault;
}

void EmulatedDevice::failOpen(int libusbError) {
    Lock lock(m_mutex);
    m_openError = libusbError;
}

void EmulatedDevice::claimLate(unsigned count) {
    Lock lock(m_mutex);
    // Replaces what is left of an earlier count: claimLate(3) followed by claimLate(1) leaves 1.
    m_lateClaims = count;
}

DeviceStats EmulatedDevice::stats() {
    Lock lock(m_mutex);
    return m_stats;
}

bool EmulatedDevice::kernelDriverBound(uint8_t interfaceNumber) {
    Lock lock(m_mutex);
    return interfaceNumber < m_kernelBound.size() && m_kernelBound[interfaceNumber];
}

}  // namespace usbemu
