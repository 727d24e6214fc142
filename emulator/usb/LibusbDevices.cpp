// The device-list and descriptor calls of libusb over the emulated bus.
#include <cstdlib>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "emulator/usb/LibusbObjects.h"

namespace usbemu {

libusb_device* referenceDevice(libusb_device* device) {
    device->references.fetch_add(1);
    return device;
}

void unreferenceDevice(libusb_device* device) {
    // fetch_sub returns the count before the decrement, so 1 means the last reference. With two
    // references, the first call sees 2 and keeps the object; the second sees 1 and deletes it.
    if (device != nullptr && device->references.fetch_sub(1) == 1) {
        delete device;
    }
}

namespace {

// A configuration descriptor and the arrays it points into, freed together.
struct ConfigBlock {
    libusb_config_descriptor config{};
    // Its entries point into `settings`, whose entries point into `endpoints`, so those arrays
    // must not change once the pointers are taken.
    std::vector<libusb_interface> interfaces;
    std::vector<std::vector<libusb_interface_descriptor>> settings;
    std::vector<std::vector<std::vector<libusb_endpoint_descriptor>>> endpoints;
};

std::mutex g_configMutex;
// Owns every descriptor handed out, keyed by the address the caller received, so that this pointer
// alone is enough to free the whole block. Guarded by g_configMutex.
std::map<const libusb_config_descriptor*, std::unique_ptr<ConfigBlock>> g_configs;

libusb_endpoint_descriptor endpointOf(const EndpointDescription& described) {
    libusb_endpoint_descriptor endpoint{};
    endpoint.bLength = LIBUSB_DT_ENDPOINT_SIZE;
    endpoint.bDescriptorType = LIBUSB_DT_ENDPOINT;
    endpoint.bEndpointAddress = described.address;
    endpoint.bmAttributes = static_cast<uint8_t>(described.type);
    endpoint.wMaxPacketSize = described.maxPacketSize;
    endpoint.bInterval = described.type == EndpointType::Interrupt ? 1 : 0;
    return endpoint;
}

libusb_interface_descriptor settingOf(const AltSettingDescription& described, size_t number,
                                      size_t alternate,
                                      const std::vector<libusb_endpoint_descriptor>& endpoints) {
    libusb_interface_descriptor setting{};
    setting.bLength = LIBUSB_DT_INTERFACE_SIZE;
    setting.bDescriptorType = LIBUSB_DT_INTERFACE;
    setting.bInterfaceNumber = static_cast<uint8_t>(number);
    setting.bAlternateSetting = static_cast<uint8_t>(alternate);
    setting.bNumEndpoints = static_cast<uint8_t>(endpoints.size());
    setting.bInterfaceClass = described.interfaceClass;
    // Points into the caller's vector, which must outlive the result and stay unchanged. A setting
    // without endpoints gets null.
    setting.endpoint = endpoints.empty() ? nullptr : endpoints.data();
    return setting;
}

// Builds from the inside out: endpoints, alternate settings, interfaces, configuration. Each array
// is complete before its data() is stored, because a later push_back could move the elements and
// leave the pointer dangling.
std::unique_ptr<ConfigBlock> buildConfig(const DeviceDescription& description) {
    auto block = std::make_unique<ConfigBlock>();
    const size_t count = description.interfaces.size();
    block->endpoints.resize(count);
    block->settings.resize(count);
    for (size_t number = 0; number < count; ++number) {
        const auto& settings = description.interfaces[number].altSettings;
        block->endpoints[number].resize(settings.size());
        for (size_t alternate = 0; alternate < settings.size(); ++alternate) {
            for (const EndpointDescription& endpoint : settings[alternate].endpoints) {
                block->endpoints[number][alternate].push_back(endpointOf(endpoint));
            }
            block->settings[number].push_back(settingOf(settings[alternate], number, alternate,
                                                        block->endpoints[number][alternate]));
        }
        block->interfaces.push_back(
            {block->settings[number].data(), static_cast<int>(settings.size())});
    }
    libusb_config_descriptor& config = block->config;
    config.bLength = LIBUSB_DT_CONFIG_SIZE;
    config.bDescriptorType = LIBUSB_DT_CONFIG;
    config.bNumInterfaces = static_cast<uint8_t>(count);
    config.bConfigurationValue = 1;
    config.bmAttributes = 0x80;
    config.MaxPower = 50;
    config.interface = block->interfaces.data();
    return block;
}

}  // namespace

}  // namespace usbemu

using namespace usbemu;

int LIBUSB_CALL libusb_init(libusb_context** ctx) {
    // A null ctx asks for libusb's default context, for which nothing is allocated here.
    if (ctx != nullptr) {
        *ctx = new (std::nothrow) libusb_context;
        if (*ctx == nullptr) {
            return LIBUSB_ERROR_NO_MEM;
        }
    }
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_exit(libusb_context* ctx) {
    delete ctx;
}

ssize_t LIBUSB_CALL libusb_get_device_list(libusb_context*, libusb_device*** list) {
    if (list == nullptr) {
        return LIBUSB_ERROR_INVALID_PARAM;
    }
    const auto plugged = EmulatedBus::instance().pluggedDevices();
    // calloc zeroes one slot more than there are devices, so the list ends in null. Three devices
    // take four slots, and the call returns 3.
    auto* devices = static_cast<libusb_device**>(calloc(plugged.size() + 1, sizeof(void*)));
    if (devices == nullptr) {
        return LIBUSB_ERROR_NO_MEM;
    }
    for (size_t i = 0; i < plugged.size(); ++i) {
        // The attachment is copied at listing time, so the entry keeps naming that one plug. After
        // a replug, opening it answers LIBUSB_ERROR_NO_DEVICE and the caller needs a new list.
        devices[i] = new (std::nothrow) libusb_device{plugged[i], plugged[i]->attachment()};
        if (devices[i] == nullptr) {
            // The failed slot is null, so the freeing loop stops there and drops just the devices
            // made so far.
            libusb_free_device_list(devices, 1);
            return LIBUSB_ERROR_NO_MEM;
        }
    }
    *list = devices;
    return static_cast<ssize_t>(plugged.size());
}

void LIBUSB_CALL libusb_free_device_list(libusb_device** list, int unref_devices) {
    if (list == nullptr) {
        return;
    }
    // With unref_devices at 0 only the array is freed, and the caller keeps its references to the
    // devices.
    for (libusb_device** device = list; unref_devices != 0 && *device != nullptr; ++device) {
        unreferenceDevice(*device);
    }
    free(list);
}

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev,
                                             struct libusb_device_descriptor* desc) {
    DeviceDescription description;
    const int ret = dev->device->deviceDescriptor(description);
    // On failure `desc` is left as the caller had it.
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    *desc = libusb_device_descriptor{};
    desc->bLength = LIBUSB_DT_DEVICE_SIZE;
    desc->bDescriptorType = LIBUSB_DT_DEVICE;
    desc->bcdUSB = 0x0200;
    desc->bMaxPacketSize0 = 64;
    desc->idVendor = description.vendorId;
    desc->idProduct = description.productId;
    desc->bNumConfigurations = 1;
    return LIBUSB_SUCCESS;
}

int LIBUSB_CALL libusb_get_config_descriptor(libusb_device* dev, uint8_t config_index,
                                             struct libusb_config_descriptor** config) {
    if (config_index != 0) {
        return LIBUSB_ERROR_NOT_FOUND;
    }
    DeviceDescription description;
    const int ret = dev->device->configDescriptor(description);
    if (ret != LIBUSB_SUCCESS) {
        return ret;
    }
    std::unique_ptr<ConfigBlock> block = buildConfig(description);
    *config = &block->config;
    std::lock_guard<std::mutex> lock(g_configMutex);
    // Moving the unique_ptr does not move the block, so the address given to the caller stays
    // valid. It had to be read before the move, which leaves `block` null.
    g_configs[*config] = std::move(block);
    return LIBUSB_SUCCESS;
}

void LIBUSB_CALL libusb_free_config_descriptor(struct libusb_config_descriptor* config) {
    std::lock_guard<std::mutex> lock(g_configMutex);
    // Erasing the entry destroys the block with all its arrays. A null or unknown pointer matches
    // no key and changes nothing.
    g_configs.erase(config);
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* dev) {
    // Read from the copy made at listing, so the answer stays the same after the device is
    // unplugged or moves to another address.
    return dev->attachment.busNumber;
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
    return dev->attachment.address;
}
