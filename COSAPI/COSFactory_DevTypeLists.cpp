/*
 * Answers which COS types belong to a device type. A fixed list is used if the device type has
 * one; otherwise the factory table is scanned in ascending type order.
 */
#include "COSAPI/COSFactory_Table.h"

namespace {

// Device types whose list does not follow the table's ascending order: the type the
// device answers as first, and types that share the device type but are never
// enumerated left out.
struct ListException {
    _DEV_DEVTYPE devType;
    // States how many entries are in use; the remaining ones are zero-filled and must not be read
    // as types.
    size_t count;
    _COSAPI_COSTYPE types[kMaxCOSTypesPerDevice];
};

// An entry here replaces the table scan completely, so a new COS type for one of these device
// types stays out of the result until it is added and the count raised.
const ListException kExceptions[] = {
    {0x14, 21, {SERIAL_AUTO_FPMODULE,      SERIAL_FPMODULE,
                SERIAL_FPMODULE_LOADER,    SERIAL_G742_LOADER,
                SERIAL_AUTO_FPMODULE_PURE, SERIAL_MOH_FPMODULE,
                SERIAL_MOS_FPMODULE,       SERIAL_BIOS_FPMODULE,
                SERIAL_SIMPLE_FPMODULE,    SERIAL_MOH_80_FPMODULE,
                SERIAL_MOH_TR387_PURE,     SERIAL_MOH_TR387,
                SERIAL_LOCK_MOC,           SERIAL_SKF_KEY,
                SERIAL_MOC_DATA_ADV,       SERIAL_LOCK2_MOC,
                SERIAL_LOCK2_LOADER,       SERIAL_MOC_ADV,
                SERIAL_LP_MOC_ADV,         SERIAL_ADV_SKF_KEY,
                SERIAL_FPMODULE2_LOADER}},
    {0x23, 3, {HID_NOVAQ7, HID_NOVAQ7_PURE, USB_MOH_NOVAQ7}},
    {0x36, 3, {USB_MOS_GAVRIN, USB_MOS_GAVRIN_PURE, USB_MOH_GAVRIN}},
    {0x41, 1, {USB_MOS_G743_OBQ}},
    {0x42, 3, {USB_MOS_G743_KAVO, USB_MOC_G743_KAVO, USB_MOH_G743_KAVO}},
    {0x4A, 2, {USB_MOS_QKDPAD_MWZ41, USB_MOS_QKDPAD_MWZ41_PURE}},
    {0x4B, 2, {USB_MOS_QKDPAD_JQ3, USB_MOS_QKDPAD_JQ3_PURE}},
    {0x62, 2, {USB_MOC_TR775, USB_MOC_TR775_PURE}},
    {0x74,
     5,
     {USB_MOC_DATA_COMMON_96, USB_MOH_COMMON_96, USB_MOC_COMMON_96_PURE, USB_WBF_COMMON_96_LOADER,
      USB_MOC_SECURE_COMMON_96}},
    {0x75,
     5,
     {USB_MOC_DATA_COMMON_160, USB_MOH_COMMON_160, USB_MOC_COMMON_160_PURE,
      USB_WBF_COMMON_160_LOADER, USB_MOC_SECURE_COMMON_160}},
};

}  // namespace

bool COSFactory_DevTypeList(_DEV_DEVTYPE devType, _COSAPI_COSTYPE* list, size_t* count) {
    // Rows without a device type hold 0, so a scan for 0 would collect all of them.
    if (devType == 0) {
        return false;
    }
    for (const ListException& exception : kExceptions) {
        if (exception.devType == devType) {
            for (size_t i = 0; i < exception.count; ++i) {
                // `list` must have room for kMaxCOSTypesPerDevice entries, as no size is passed
                // in.
                list[i] = exception.types[i];
            }
            *count = exception.count;
            return true;
        }
    }
    size_t found = 0;
    // The scan stops once the list is full, leaving out further matches without an error.
    for (uint32_t type = 0; type <= kCOSTypeLast && found < kMaxCOSTypesPerDevice; ++type) {
        const FactoryRow* row = COSFactory_FindRow(type);
        if (row != nullptr && row->devType == devType) {
            list[found++] = row->type;
        }
    }
    *count = found;
    // No match gives false with `*count` at 0, while device type 0 returns earlier and leaves
    // `*count` untouched.
    return found != 0;
}
