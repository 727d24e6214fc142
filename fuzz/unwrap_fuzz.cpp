// Unframing of received replies: whatever the bytes, the framing must answer
// with a code and never read outside them.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "fuzz/unwrap_fuzz_sets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static CmdCryptParam* crypt = [] {
        auto* record = new CmdCryptParam;
        unwrap_fuzz::installKey(*record);
        return record;
    }();
    const unsigned char selector = data[0];
    // An exact-size copy, so that any read past the frame is caught.
    const size_t length = size - 1;
    std::unique_ptr<unsigned char[]> frame(new unsigned char[length]);
    if (length != 0) {
        std::memcpy(frame.get(), data + 1, length);
    }
    std::unique_ptr<CmdSet> reply = unwrap_fuzz::makeSet(selector);
    if ((selector & unwrap_fuzz::kNoBuffer) == 0) {
        reply->resetInData();
    }
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    protocal.unwrapCmd((selector & unwrap_fuzz::kWithKey) ? crypt : nullptr, &param, frame.get(),
                       length, reply.get());
    return 0;
}
