#ifndef FUZZ_HARNESS_REPLYSCRIPT_H
#define FUZZ_HARNESS_REPLYSCRIPT_H

#include <cstddef>
#include <cstdint>
#include <vector>

// A fuzz input read as a module's replies, one reply per read of the host.
namespace fuzzing {

using Bytes = std::vector<uint8_t>;

enum class ReplyKind : uint8_t {
    Framed = 0,   // the payload travels in a well-formed frame of the module's framing
    Raw = 1,      // the payload is the read as it stands
    Timeout = 2,  // the read times out
    Failure = 3,  // the link fails
};

struct Reply {
    ReplyKind kind = ReplyKind::Framed;
    Bytes payload;
};

// The input after the target's settings: records of a kind byte (its low two bits),
// a 2-byte big-endian length and the payload. A last record whose length says more
// than is left takes what is left.
std::vector<Reply> parseScript(const uint8_t* data, size_t size);
Bytes writeScript(const std::vector<Reply>& replies);

// A framed reply of the module: status, then data.
Reply moduleReply(uint8_t status, const Bytes& data = {});
// A framed reply of the loader: data, then the status word.
Reply loaderReply(uint16_t statusWord, const Bytes& data = {});

}  // namespace fuzzing

#endif
