#ifndef COSAPI_PROTOCOL_REPLYFORMS_H
#define COSAPI_PROTOCOL_REPLYFORMS_H

#include "COSAPI/protocol/FramingSupport.h"

// Reply forms the framings share once they have matched a reply set's name.
namespace protocol {

// Data and a status word (first byte high) into a set of class `Set`; fewer than two
// bytes are RECEIVE_DATA_INVALID.
template <class Set>
COSAPI_RET apduReply(const unsigned char* in, unsigned long len, CmdSet& reply) {
    return withSet<Set>(reply, [&](auto& s) { return storeWithStatusWord(in, len, s); });
}

// The received bytes as they stand into a set of class `Set`.
template <class Set>
COSAPI_RET streamReply(const unsigned char* in, unsigned long len, CmdSet& reply) {
    return withSet<Set>(reply, [&](auto& s) { return s.storeInData(in, len); });
}

}  // namespace protocol

#endif
