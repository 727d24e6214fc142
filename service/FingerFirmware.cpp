#include "service/FingerFirmware.h"

#include <algorithm>

bool FingerFirmware::appliesTo(uint32_t cosType) const {
    return std::find(cosTypes.begin(), cosTypes.end(), cosType) != cosTypes.end();
}

const FingerFirmware& g_firmwares() {
    // The TR560 loader and data modules, the common 96 and 160 ones and their
    // loaders, the inter TR560 module and the raw boot loader.
    static const FingerFirmware firmware{{0xB9, 0xC2, 0xC6, 0xC8, 0xCA, 0xCC, 0xE1, 0xA0},
                                         g_firmware_version_tr560,
                                         g_firmware_data_tr560,
                                         g_firmware_size_tr560};
    return firmware;
}
