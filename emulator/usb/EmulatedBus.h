#ifndef EMULATOR_USB_EMULATEDBUS_H
#define EMULATOR_USB_EMULATEDBUS_H

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "emulator/usb/DeviceModel.h"

namespace usbemu {

class EmulatedDevice;

enum class EndpointType : uint8_t { Bulk = 2, Interrupt = 3 };  // bmAttributes transfer type

struct EndpointDescription {
    uint8_t address;  // bit 7 set: IN
    EndpointType type;
    uint16_t maxPacketSize = 64;
};

struct AltSettingDescription {
    uint8_t interfaceClass = 0xFF;
    std::vector<EndpointDescription> endpoints;
};

// An interface; its number is its index in DeviceDescription::interfaces.
struct InterfaceDescription {
    std::vector<AltSettingDescription> altSettings;
    bool kernelDriver = false;  // a kernel driver binds to it when the device is plugged
};

// The device descriptor fields that matter and configuration 0, the only one.
struct DeviceDescription {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    std::vector<InterfaceDescription> interfaces;
};

// The usual fingerprint module: interface 0 of class 0xFF with bulk IN 0x81, bulk OUT 0x01
// and, when asked, interrupt IN 0x83.
DeviceDescription vendorDevice(uint16_t vendorId, uint16_t productId, bool interruptIn = false);

// How an injected transfer fault ends the transfer.
enum class TransferFault {
    Timeout,  // LIBUSB_ERROR_TIMEOUT after the transfer's timeout (at once for a timeout of 0)
    Failed,   // LIBUSB_ERROR_IO
    Stall,    // LIBUSB_ERROR_PIPE
};

// Which descriptor read fails with LIBUSB_ERROR_IO.
enum class DescriptorFault { None, Device, Configuration };

// What the host did with a device, counted since it was first plugged.
struct DeviceStats {
    unsigned opens = 0;
    unsigned closes = 0;
    unsigned openHandles = 0;
    unsigned resets = 0;
    unsigned claims = 0;  // successful claims
    unsigned detaches = 0;
    unsigned attaches = 0;
    std::map<uint8_t, unsigned> transfers;  // transfers attempted, per endpoint
    // The limit in milliseconds that the host gave the last transfer, per endpoint (0: none).
    std::map<uint8_t, unsigned> lastTimeouts;
};

using DeviceId = unsigned;

// The longest a late claim waits for the interface before it is refused as busy.
constexpr unsigned kLateClaimWaitMs = 5000;

// The process-wide emulated USB bus that the libusb functions of this library serve. Devices
// are named by the id plug() gives; calls naming an id that is not on the bus (never plugged,
// or unplugged) do nothing and answer zero values.
class EmulatedBus {
  public:
    static EmulatedBus& instance();

    // Plugs a device on bus `busNumber` at the next free address; returns its id.
    DeviceId plug(const DeviceDescription& description, std::shared_ptr<DeviceModel> model,
                  uint8_t busNumber = 1);
    // The device leaves the bus: open handles fail with LIBUSB_ERROR_NO_DEVICE from now on
    // and waiting transfers end so.
    void unplug(DeviceId id);
    // The device leaves the bus and comes back at a new address, its kernel drivers bound
    // again; handles opened before stay dead.
    void replug(DeviceId id);
    // Removes every device (between tests). The next device plugged takes the first
    // address again, unless `addressesGoOn`: then it takes the next, as on a real bus, where
    // a new device is at a path no device before it had until the addresses wrap.
    void unplugAll(bool addressesGoOn = false);

    // The device resets itself: the model is reset, waiting transfers end with LIBUSB_ERROR_IO.
    void reset(DeviceId id);
    // Runs `change` on the model under the device's lock, then lets waiting IN transfers
    // ask the model again.
    void update(DeviceId id, const std::function<void(DeviceModel&)>& change);

    // The next `count` transfers on `endpoint` end with `fault`.
    void failTransfers(DeviceId id, uint8_t endpoint, TransferFault fault, unsigned count = 1);
    void failDescriptor(DeviceId id, DescriptorFault fault);
    // libusb_open answers `libusbError` (0: opens again).
    void failOpen(DeviceId id, int libusbError);
    // The next `count` claims that find the interface held by another handle come late:
    // each waits until the interface is released (up to kLateClaimWaitMs) and then takes it,
    // as a claim made just after the other's release would.
    void claimLate(DeviceId id, unsigned count = 1);

    uint8_t busNumber(DeviceId id);
    uint8_t address(DeviceId id);
    DeviceStats stats(DeviceId id);
    bool kernelDriverBound(DeviceId id, uint8_t interfaceNumber);

    // The plugged devices in plug order, for the libusb device list.
    std::vector<std::shared_ptr<EmulatedDevice>> pluggedDevices();

  private:
    EmulatedBus() = default;
    std::shared_ptr<EmulatedDevice> find(DeviceId id);
    uint8_t nextAddress(uint8_t busNumber);

    std::mutex m_mutex;
    std::map<DeviceId, std::shared_ptr<EmulatedDevice>> m_devices;
    std::map<uint8_t, uint8_t> m_lastAddress;  // per bus number
    DeviceId m_nextId = 1;
};

}  // namespace usbemu

#endif
