#ifndef COSAPI_PROTOCOL_WORKBUFFER_H
#define COSAPI_PROTOCOL_WORKBUFFER_H

#include <memory>

namespace protocol {

// A transport's work buffer: the largest frame it builds and the most reply bytes it takes.
constexpr unsigned long kWorkBufferSize = 102400;

// Frees a work buffer once it is wiped: frames and replies carry keys, PINs and
// deciphered results.
struct WipeOnFree {
    void operator()(unsigned char* buffer) const;
};
// A work buffer of kWorkBufferSize bytes.
using WorkBuffer = std::unique_ptr<unsigned char[], WipeOnFree>;
// A zeroed work buffer.
WorkBuffer newWorkBuffer();

}  // namespace protocol

#endif
