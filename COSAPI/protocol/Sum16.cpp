/*
 * Adds bytes into a wrapping 16-bit total: 65535 plus 2 gives 1.
 */
#include "COSAPI/protocol/Sum16.h"

namespace protocol {

uint16_t sum16(const unsigned char* data, size_t length) {
    uint16_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum = static_cast<uint16_t>(sum + data[i]);
    }
    return sum;
}

}  // namespace protocol
