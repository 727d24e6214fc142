#ifndef COSAPI_DEVICES_SKFKEYFAMILYVALUES_H
#define COSAPI_DEVICES_SKFKEYFAMILYVALUES_H

#include <cstdint>

// Values that the SKF keys' firmware and the host share. They are this project's own;
// an emulated SKF key takes them from here, so both sides agree.
namespace skf_key_family {

// Data of the firmware-erase command (80 ED): the key erases only when it receives them.
inline constexpr uint8_t kEraseGuard[32] = {'T', 'R', 'F', ' ', 'S', 'K', 'F', ' ', 'K', 'E', 'Y',
                                            ':', ' ', 'E', 'R', 'A', 'S', 'E', ' ', 'U', 'S', 'E',
                                            'R', ' ', 'C', 'O', 'S', ' ', 'N', 'O', 'W', '!'};

}  // namespace skf_key_family

#endif
