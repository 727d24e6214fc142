#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "COSAPI/DeviceIo/USBWBF_DeviceList.h"
#include "COSAPI/DeviceIo/USBWBF_Inner.h"

using namespace devio;

namespace {

constexpr size_t kNameListSize = 131072;
constexpr uint8_t kVendorSpecificClass = 0xFF;

struct ConfigScope {
    libusb_config_descriptor* config = nullptr;
    ~ConfigScope() {
        if (config != nullptr) {
            libusb_free_config_descriptor(config);
        }
    }
};

// The first alternate setting of class 0xFF, in interface then setting order; null if none.
const libusb_interface_descriptor* firstVendorSetting(const libusb_config_descriptor* config) {
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            if (interface.altsetting[a].bInterfaceClass == kVendorSpecificClass) {
                return &interface.altsetting[a];
            }
        }
    }
    return nullptr;
}

// A listed device's path, or nothing when it is not one of ours. A device whose descriptors
// cannot be read is passed over, so one flaky device does not hide the others.
DEVIO_RET appendIfListed(libusb_device* device, const uint16_t* vendorIds,
                         const uint16_t* productIds, size_t pairCount, char* list, size_t& used,
                         size_t& found) {
    libusb_device_descriptor descriptor{};
    if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS ||
        USBWBF_Inner_IsEWalletDevice(&descriptor, vendorIds, productIds, pairCount) != OK) {
        return OK;
    }
    ConfigScope config;
    if (libusb_get_config_descriptor(device, 0, &config.config) != LIBUSB_SUCCESS) {
        return OK;
    }
    const libusb_interface_descriptor* setting = firstVendorSetting(config.config);
    if (setting == nullptr) {
        return OK;
    }
    size_t length = kNameListSize - used;
    const DEVIO_RET ret =
        USBWBF_Inner_MakePath(device, setting->bInterfaceNumber, list + used, &length);
    if (ret != OK) {
        return ret;
    }
    used += length;
    ++found;
    return OK;
}

struct Endpoints {
    uint8_t bulkIn = 0;
    uint8_t bulkOut = 0;
    uint8_t interruptIn = 0;
};

Endpoints endpointsOf(const libusb_interface_descriptor& setting) {
    Endpoints found;
    for (int e = 0; e < setting.bNumEndpoints; ++e) {
        const uint8_t address = setting.endpoint[e].bEndpointAddress;
        const bool interrupt = (setting.endpoint[e].bmAttributes & LIBUSB_TRANSFER_TYPE_MASK) ==
                               LIBUSB_TRANSFER_TYPE_INTERRUPT;
        if (interrupt) {
            if (address == kInterruptEndpoint) {
                found.interruptIn = kInterruptEndpoint;
            }
        } else if ((address & LIBUSB_ENDPOINT_IN) != 0) {
            found.bulkIn = found.bulkIn != 0 ? found.bulkIn : address;
        } else {
            found.bulkOut = found.bulkOut != 0 ? found.bulkOut : address;
        }
    }
    return found;
}

}  // namespace

DEVIO_RET USBWBF_Inner_IsEWalletDevice(const libusb_device_descriptor* descriptor,
                                       const uint16_t* vendorIds, const uint16_t* productIds,
                                       size_t pairCount) {
    if (descriptor == nullptr || vendorIds == nullptr || productIds == nullptr || pairCount == 0) {
        return ARGUMENTBAD;
    }
    for (size_t i = 0; i < pairCount; ++i) {
        if (descriptor->idVendor == vendorIds[i] && descriptor->idProduct == productIds[i]) {
            return OK;
        }
    }
    return UNKOWN;
}

DEVIO_RET USBWBF_Inner_MakePath(libusb_device* device, uint8_t interfaceNumber, char* buffer,
                                size_t* length) {
    if (length == nullptr || device == nullptr) {
        return ARGUMENTBAD;
    }
    char text[512];
    const int written =
        snprintf(text, sizeof(text), "%04x:%04x:%02x", libusb_get_bus_number(device),
                 libusb_get_device_address(device), interfaceNumber);
    const size_t needed = static_cast<size_t>(written) + 1;
    if (buffer == nullptr) {
        *length = needed;
        return OK;
    }
    if (*length < needed) {
        *length = needed;
        return BUFFER_TOO_SMALL;
    }
    memcpy(buffer, text, needed);
    *length = needed;
    return OK;
}

DEVIO_RET USBWBF_Inner_ComparePath(libusb_device* device, const char* path, uint16_t* vendorId,
                                   uint16_t* productId, uint8_t* interfaceNumber, uint8_t* bulkIn,
                                   uint8_t* bulkOut, uint8_t* interruptIn) {
    if (device == nullptr || path == nullptr || path[0] == '\0') {
        return ARGUMENTBAD;
    }
    libusb_device_descriptor descriptor{};
    int ret = libusb_get_device_descriptor(device, &descriptor);
    if (ret != LIBUSB_SUCCESS) {
        return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
    }
    ConfigScope config;
    ret = libusb_get_config_descriptor(device, 0, &config.config);
    if (ret != LIBUSB_SUCCESS) {
        return USBWBF_Inner_Ret_Libusb2DeviceIo(ret);
    }
    bool matched = false;
    Endpoints endpoints;
    uint8_t number = 0;
    for (int i = 0; i < config.config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config.config->interface[i];
        for (int a = 0; a < interface.num_altsetting; ++a) {
            const libusb_interface_descriptor& setting = interface.altsetting[a];
            char text[512];
            size_t length = sizeof(text);
            if (setting.bInterfaceClass != kVendorSpecificClass ||
                USBWBF_Inner_MakePath(device, setting.bInterfaceNumber, text, &length) != OK ||
                strcmp(text, path) != 0) {
                continue;
            }
            matched = true;
            endpoints = endpointsOf(setting);
            number = setting.bInterfaceNumber;
            break;
        }
    }
    if (!matched || endpoints.bulkIn == 0 || endpoints.bulkOut == 0) {
        return ENUM_FAIL;
    }
    const auto store = [](auto* out, auto value) {
        if (out != nullptr) {
            *out = value;
        }
    };
    store(vendorId, descriptor.idVendor);
    store(productId, descriptor.idProduct);
    store(interfaceNumber, number);
    store(bulkIn, endpoints.bulkIn);
    store(bulkOut, endpoints.bulkOut);
    store(interruptIn, endpoints.interruptIn);
    return OK;
}

DEVIO_RET USBWBF_Inner_EnumDevice_Ex(const uint16_t* vendorIds, const uint16_t* productIds,
                                     const int32_t* /*types*/, size_t pairCount, void* /*context*/,
                                     char* names, size_t* namesLength, size_t* count) {
    if (vendorIds == nullptr || productIds == nullptr || count == nullptr ||
        namesLength == nullptr) {
        return ARGUMENTBAD;
    }
    USBWBF_DeviceList devices;
    const DEVIO_RET taken = devices.take();
    if (taken != OK) {
        return taken;
    }
    std::unique_ptr<char[]> list(new (std::nothrow) char[kNameListSize]);
    if (!list) {
        return HOST_MEMORY;
    }
    size_t used = 0;
    size_t found = 0;
    for (ssize_t i = 0; i < devices.size(); ++i) {
        const DEVIO_RET appended = appendIfListed(devices.list()[i], vendorIds, productIds,
                                                  pairCount, list.get(), used, found);
        if (appended != OK) {
            return appended;
        }
    }
    // The list ends with an empty name.
    if (found > 0 && used <= kNameListSize - 2) {
        list[used++] = '\0';
    }
    if (names != nullptr) {
        if (*namesLength < used) {
            *namesLength = used;
            *count = found;
            return BUFFER_TOO_SMALL;
        }
        memcpy(names, list.get(), used);
    }
    *namesLength = used;
    *count = found;
    return OK;
}
