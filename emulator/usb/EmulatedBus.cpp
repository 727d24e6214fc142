/*
 * Keeps the table of plugged devices and passes each request for an id on to its device. m_mutex
 * guards the table, the id counter and the last address given on each bus. Calls into a device
 * already in the table are made after the lock is released, through a shared pointer copied under
 * it, so the device stays alive even if another thread unplugs it meanwhile. A request for an
 * unknown id does nothing, or returns 0, false or empty stats.
 */
#include "emulator/usb/EmulatedBus.h"

#include <utility>

#include "emulator/usb/EmulatedDevice.h"

namespace usbemu {

namespace {

// Address 1 belongs to the root hub; device addresses run 2..127 and then wrap.
constexpr uint8_t kFirstAddress = 2;
constexpr uint8_t kLastAddress = 127;

}  // namespace

// Bit 0x80 of an endpoint address marks the IN direction, so 0x81 and 0x01 are the two directions
// of endpoint 1.
DeviceDescription vendorDevice(uint16_t vendorId, uint16_t productId, bool interruptIn) {
    AltSettingDescription setting;
    setting.endpoints = {{0x81, EndpointType::Bulk}, {0x01, EndpointType::Bulk}};
    if (interruptIn) {
        setting.endpoints.push_back({0x83, EndpointType::Interrupt});
    }
    DeviceDescription description;
    description.vendorId = vendorId;
    description.productId = productId;
    description.interfaces = {InterfaceDescription{{setting}}};
    return description;
}

EmulatedBus& EmulatedBus::instance() {
    static EmulatedBus bus;
    return bus;
}

DeviceId EmulatedBus::plug(const DeviceDescription& description, std::shared_ptr<DeviceModel> model,
                           uint8_t busNumber) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const DeviceId id = m_nextId++;
    // The id doubles as the first generation. replug adds 2^32 to it, so device 3 goes on to
    // 4294967299, which no other device has while ids stay below 2^32.
    const Attachment at{id, busNumber, nextAddress(busNumber)};
    m_devices[id] = std::make_shared<EmulatedDevice>(description, std::move(model), at);
    return id;
}

void EmulatedBus::unplug(DeviceId id) {
    std::shared_ptr<EmulatedDevice> device;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_devices.find(id);
        if (it == m_devices.end()) {
            return;
        }
        device = it->second;
        // Erased before the detach, so no new lookup can find a device that is on its way out.
        m_devices.erase(it);
    }
    device->detachFromBus();
}

// The device keeps its id, its table entry and its model. It is detached first and then attached
// with a new generation and the next address on the same bus.
void EmulatedBus::replug(DeviceId id) {
    const std::shared_ptr<EmulatedDevice> device = find(id);
    if (!device) {
        return;
    }
    device->detachFromBus();
    Attachment at = device->attachment();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Generations only need to differ per device; the id keeps them apart across devices.
        at.generation += 1ULL << 32;
        at.address = nextAddress(at.busNumber);
    }
    device->attach(at);
}

void EmulatedBus::unplugAll(bool addressesGoOn) {
    std::map<DeviceId, std::shared_ptr<EmulatedDevice>> devices;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The swap empties the table in one step under the lock, and the devices are detached
        // after it is released. With the last addresses cleared, the next device on each bus gets
        // address 2 again.
        devices.swap(m_devices);
        if (!addressesGoOn) {
            m_lastAddress.clear();
        }
    }
    for (auto& entry : devices) {
        entry.second->detachFromBus();
    }
}

void EmulatedBus::reset(DeviceId id) {
    if (const auto device = find(id)) {
        device->resetFromDevice();
    }
}

void EmulatedBus::update(DeviceId id, const std::function<void(DeviceModel&)>& change) {
    if (const auto device = find(id)) {
        device->update(change);
    }
}

void EmulatedBus::failTransfers(DeviceId id, uint8_t endpoint, TransferFault fault,
                                unsigned count) {
    if (const auto device = find(id)) {
        device->failTransfers(endpoint, fault, count);
    }
}

void EmulatedBus::failDescriptor(DeviceId id, DescriptorFault fault) {
    if (const auto device = find(id)) {
        device->failDescriptor(fault);
    }
}

void EmulatedBus::failOpen(DeviceId id, int libusbError) {
    if (const auto device = find(id)) {
        device->failOpen(libusbError);
    }
}

void EmulatedBus::claimLate(DeviceId id, unsigned count) {
    if (const auto device = find(id)) {
        device->claimLate(count);
    }
}

uint8_t EmulatedBus::busNumber(DeviceId id) {
    const auto device = find(id);
    return device ? device->attachment().busNumber : 0;
}

uint8_t EmulatedBus::address(DeviceId id) {
    const auto device = find(id);
    return device ? device->attachment().address : 0;
}

DeviceStats EmulatedBus::stats(DeviceId id) {
    const auto device = find(id);
    return device ? device->stats() : DeviceStats{};
}

bool EmulatedBus::kernelDriverBound(DeviceId id, uint8_t interfaceNumber) {
    const auto device = find(id);
    return device && device->kernelDriverBound(interfaceNumber);
}

// A snapshot in order of id: devices plugged later are missing from it, and those unplugged later
// live on while the caller holds it.
std::vector<std::shared_ptr<EmulatedDevice>> EmulatedBus::pluggedDevices() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<std::shared_ptr<EmulatedDevice>> devices;
    for (const auto& entry : m_devices) {
        devices.push_back(entry.second);
    }
    return devices;
}

std::shared_ptr<EmulatedDevice> EmulatedBus::find(DeviceId id) {
    std::lock_guard<std::mutex> lock(m_mutex);
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : it->second;
}

// The caller must hold m_mutex. A bus not seen before starts from the map's 0 and so gets 2, then
// 3 and so on up to 127, after which 2 follows again.
uint8_t EmulatedBus::nextAddress(uint8_t busNumber) {
    uint8_t& last = m_lastAddress[busNumber];
    last = (last < kFirstAddress || last >= kLastAddress) ? kFirstAddress : last + 1;
    return last;
}

}  // namespace usbemu
