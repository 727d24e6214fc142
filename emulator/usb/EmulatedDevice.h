#ifndef EMULATOR_USB_EMULATEDDEVICE_H
#define EMULATOR_USB_EMULATEDDEVICE_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "emulator/usb/EmulatedBus.h"

namespace usbemu {

// Where a device sits while plugged; a new attachment starts at each plug.
struct Attachment {
    uint64_t generation;
    uint8_t busNumber;
    uint8_t address;
};

// One emulated device and the host's state on it. Every libusb call on it names the
// attachment it was made for (its generation) and an owner (the handle) where it matters;
// calls for an attachment that has left answer LIBUSB_ERROR_NO_DEVICE. Results are libusb
// codes.
class EmulatedDevice {
  public:
    EmulatedDevice(const DeviceDescription& description, std::shared_ptr<DeviceModel> model,
                   const Attachment& attachment);

    Attachment attachment();
    void attach(const Attachment& attachment);
    void detachFromBus();

    int deviceDescriptor(DeviceDescription& description);
    int configDescriptor(DeviceDescription& description);

    int open(uint64_t generation);
    void close(uint64_t generation, const void* owner);
    int reset(uint64_t generation);
    void resetFromDevice();
    int claim(uint64_t generation, const void* owner, int interfaceNumber);
    int release(uint64_t generation, const void* owner, int interfaceNumber);
    int detachKernelDriver(uint64_t generation, int interfaceNumber);
    int attachKernelDriver(uint64_t generation, int interfaceNumber);

    // One transfer on `endpoint`; `type` is the transfer's kind (bulk or interrupt).
    int transfer(uint64_t generation, const void* owner, uint8_t endpoint, EndpointType type,
                 unsigned char* data, int length, int* transferred, unsigned int timeout);

    void update(const std::function<void(DeviceModel&)>& change);
    void failTransfers(uint8_t endpoint, TransferFault fault, unsigned count);
    void failDescriptor(DescriptorFault fault);
    void failOpen(int libusbError);
    void claimLate(unsigned count);
    DeviceStats stats();
    bool kernelDriverBound(uint8_t interfaceNumber);

  private:
    using Lock = std::unique_lock<std::mutex>;

    bool present(uint64_t generation) const;
    // The attachment is present and has the interface.
    int checkAccess(uint64_t generation, int interfaceNumber) const;
    int checkEndpoint(const void* owner, uint8_t endpoint, EndpointType type) const;
    int takeFault(Lock& lock, uint8_t endpoint, unsigned int timeout);
    int transferOut(uint8_t endpoint, const unsigned char* data, int length, int* transferred);
    int transferIn(Lock& lock, uint64_t generation, uint8_t endpoint, unsigned char* data,
                   int length, int* transferred, unsigned int timeout);
    // Waits for a change, until `deadline` when `limited`; false when it timed out.
    bool waitForChange(Lock& lock, bool limited, std::chrono::steady_clock::time_point deadline);
    void resetLocked();
    // A late claim waits for the interface's release; false when it is still held.
    bool waitForRelease(Lock& lock, uint64_t generation, int interfaceNumber);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    const DeviceDescription m_description;
    const std::shared_ptr<DeviceModel> m_model;
    Attachment m_attachment;
    bool m_plugged = true;
    uint64_t m_resets = 0;  // bumped by every reset, so waiting transfers see it
    std::map<int, const void*> m_claimedBy;
    std::vector<bool> m_kernelBound;
    std::map<uint8_t, std::deque<TransferFault>> m_faults;
    DescriptorFault m_descriptorFault = DescriptorFault::None;
    int m_openError = 0;
    unsigned m_lateClaims = 0;
    DeviceStats m_stats;
};

}  // namespace usbemu

#endif
