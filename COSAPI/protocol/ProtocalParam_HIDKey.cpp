/*
 * Fills the HID report records with their family defaults. The base constructor runs first, so
 * each subclass constructor changes only what differs. Every record owns its prefix buffers, and
 * copyFrom duplicates them instead of sharing.
 */
#include "COSAPI/protocol/ProtocalParam_HIDKey.h"

#include <cstring>

namespace {

constexpr unsigned char kPrefix[] = {'V', 'N', 'R', 'K'};
constexpr unsigned char kLegacySend[] = {0xF1};
constexpr unsigned char kLegacyRecv[] = {0xF2};

std::unique_ptr<unsigned char[]> copyPrefix(const unsigned char* bytes, unsigned long length) {
    std::unique_ptr<unsigned char[]> prefix(new unsigned char[length]);
    // A zero length skips memcpy, so `bytes` may then be null; the result is still a non-null,
    // empty array.
    if (length != 0) {
        std::memcpy(prefix.get(), bytes, length);
    }
    return prefix;
}

}  // namespace

// Channel position 4 is the byte right behind the four prefix bytes at 0 to 3.
ProtocalParam_HIDKey::ProtocalParam_HIDKey()
    : m_channelPos(4), m_useChannel(1), m_channel(0xC0), m_reportSize(64), m_readTrailer(1) {
    setPrefixes(kPrefix, sizeof(kPrefix), kPrefix, sizeof(kPrefix));
}

void ProtocalParam_HIDKey::setPrefixes(const unsigned char* send, unsigned long sendLen,
                                       const unsigned char* recv, unsigned long recvLen) {
    m_sendPrefix = copyPrefix(send, sendLen);
    m_sendPrefixLen = sendLen;
    m_recvPrefix = copyPrefix(recv, recvLen);
    m_recvPrefixLen = recvLen;
}

// The unique_ptr members rule out the implicit copy, so fields are taken one by one; a field added
// to the class has to be added here too.
void ProtocalParam_HIDKey::copyFrom(const ProtocalParam_HIDKey& other) {
    setPrefixes(other.m_sendPrefix.get(), other.m_sendPrefixLen, other.m_recvPrefix.get(),
                other.m_recvPrefixLen);
    m_channelPos = other.m_channelPos;
    m_useChannel = other.m_useChannel;
    m_channel = other.m_channel;
    m_timeout = other.m_timeout;
    m_reportSize = other.m_reportSize;
    m_readTrailer = other.m_readTrailer;
    m_channelRefusal = other.m_channelRefusal;
    m_refusalByte = other.m_refusalByte;
}

ProtocalParam_HIDSKFKey::ProtocalParam_HIDSKFKey() {
    m_channel = 0xD0;
}

ProtocalParam_MD418::ProtocalParam_MD418() {
    m_readTrailer = 0;
}

ProtocalParam_HIDLegacyKey::ProtocalParam_HIDLegacyKey() {
    // Frees the four-byte prefixes that the base constructor set and takes one-byte ones.
    setPrefixes(kLegacySend, sizeof(kLegacySend), kLegacyRecv, sizeof(kLegacyRecv));
    m_channelPos = 0;
    m_useChannel = 0;
    m_channel = 0x00;
    m_reportSize = 255;
}
