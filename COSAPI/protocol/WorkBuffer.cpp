/*
 * Hands out zeroed buffers and wipes them before freeing.
 */
#include "COSAPI/protocol/WorkBuffer.h"

#include <openssl/crypto.h>

namespace protocol {

void WipeOnFree::operator()(unsigned char* buffer) const {
    if (buffer != nullptr) {
        // Wipes the full size, so a WorkBuffer must never own a smaller block.
        OPENSSL_cleanse(buffer, kWorkBufferSize);
    }
    delete[] buffer;
}

WorkBuffer newWorkBuffer() {
    return WorkBuffer(new unsigned char[kWorkBufferSize]());
}

}  // namespace protocol
