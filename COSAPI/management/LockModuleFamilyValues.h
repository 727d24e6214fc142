#ifndef COSAPI_MANAGEMENT_LOCKMODULEFAMILYVALUES_H
#define COSAPI_MANAGEMENT_LOCKMODULEFAMILYVALUES_H

#include <cstdint>

// Values that the lock module family's firmware and the host share. They are this
// project's own; emulated lock modules take them from here, so both sides agree.
namespace lock_family {

// Data of the to-loader packet.
inline constexpr uint8_t kToLoaderGuard[4] = {0x4C, 0x4B, 0x4C, 0x44};

}  // namespace lock_family

#endif
