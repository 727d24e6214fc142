#ifndef SERVICE_FINGERFIRMWARE_H
#define SERVICE_FINGERFIRMWARE_H

#include <cstdint>
#include <vector>

// A module firmware image that the service carries, with its version text and the
// COS types of the modules and loaders it is meant for.
struct FingerFirmware {
    std::vector<uint32_t> cosTypes;
    const char* version;
    const unsigned char* image;
    unsigned long size;

    bool appliesTo(uint32_t cosType) const;
};

// The image built into the program (generated at build time, see
// cmake/firmware_image_gen.cpp).
extern const unsigned char g_firmware_data_tr560[];
extern const unsigned long g_firmware_size_tr560;
extern const char g_firmware_version_tr560[];

// The built-in description.
const FingerFirmware& g_firmwares();

#endif
