#ifndef COSAPI_COSAPI_COSTYPE_H
#define COSAPI_COSAPI_COSTYPE_H

#include <cstdint>

// The library's device type: every value from 0 to 0xE3 selects a device core. Only
// the types that the library names in its own code are listed; the others are valid
// values all the same.
enum _COSAPI_COSTYPE : uint32_t {
    SERIAL_FPMODULE = 0x12,
    SERIAL_AUTO_FPMODULE = 0x14,
    HID_FP_MODULE = 0x18,
    SERIAL_FPMODULE_LOADER = 0x20,
    MASS_CORBE_G517 = 0x21,
    SERIAL_G742_LOADER = 0x22,
    HID_NOVAQ7_BELNOR = 0x33,
    SERIAL_MOH_FPMODULE = 0x34,
    HID_GAVRIN = 0x35,
    HID_QW_GAVRIN = 0x3D,
    USB_MOS_GAVRIN = 0x3F,
    HID_VEIN_ZORVAT = 0x42,
    USB_MOS_G743_OBQ = 0x4B,
    USB_VEIN_ZORVAT = 0x96,
    USB_VEIN_ZORVAT_PURE = 0x97,
    USB_MOC_TR560 = 0xAC,
    USB_MOH_TR560 = 0xAD,
    USB_WBF_TR560_LOADER = 0xB9,
};

// The product identifier of a module variant (its customer variant).
enum _COSAPI_PID : uint32_t {};

// The customer variant of a module whose variant could not be determined.
constexpr _COSAPI_PID kCOSAPI_PID_Undetermined = static_cast<_COSAPI_PID>(0xFFFF);

#endif
