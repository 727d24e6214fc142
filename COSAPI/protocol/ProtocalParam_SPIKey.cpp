/*
 * Gives each SPI record its own five-byte prefixes for sending and receiving. The two are separate
 * allocations because each unique_ptr frees its buffer.
 */
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"

#include <algorithm>

namespace {

constexpr unsigned char kPrefix[] = {'V', 'N', 'R', 'K', 0xC0};

std::unique_ptr<unsigned char[]> prefixCopy() {
    std::unique_ptr<unsigned char[]> copy(new unsigned char[sizeof(kPrefix)]);
    std::copy(kPrefix, kPrefix + sizeof(kPrefix), copy.get());
    return copy;
}

}  // namespace

ProtocalParam_SPIKey::ProtocalParam_SPIKey()
    : m_sendPrefix(prefixCopy()),
      m_sendPrefixLen(sizeof(kPrefix)),
      m_recvPrefix(prefixCopy()),
      m_recvPrefixLen(sizeof(kPrefix)) {}
