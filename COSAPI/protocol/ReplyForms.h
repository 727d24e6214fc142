#ifndef COSAPI_PROTOCOL_REPLYFORMS_H
#define COSAPI_PROTOCOL_REPLYFORMS_H

#include "COSAPI/protocol/FramingSupport.h"

// Reply forms the framings share once they have matched a reply set's kind.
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

// The arguments of an unwrap into a "CMDSET_UKEYEX" or a "CMDSET_BINSTREAM" set;
// `apdu` tells which the set is.
inline COSAPI_RET apduOrStreamSet(const CmdSet* reply, const unsigned char* in, bool& apdu) {
    if (reply == nullptr || in == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    apdu = reply->getKind() == CmdSetKind::UKeyEx;
    return apdu || reply->getKind() == CmdSetKind::BinStream ? cosret::OK
                                                             : cosret::CMDSET_NOT_SUPPORT;
}

// The data (and for an APDU the status word) of such a reply into its set.
inline COSAPI_RET apduOrStreamReply(bool apdu, const unsigned char* in, unsigned long len,
                                    CmdSet& reply) {
    return apdu ? apduReply<CmdSet_UKeyEx>(in, len, reply)
                : streamReply<CmdSet_BinStream>(in, len, reply);
}

}  // namespace protocol

#endif
