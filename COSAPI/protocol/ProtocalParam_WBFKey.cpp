/*
 * Starts each record with equal send and receive prefixes of five bytes, allocated separately so
 * that either can be replaced without touching the other.
 */
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"

#include <cstring>

namespace {

constexpr unsigned char kPrefix[] = {'V', 'N', 'R', 'K', 0xC0};

std::unique_ptr<unsigned char[]> makePrefix() {
    std::unique_ptr<unsigned char[]> prefix(new unsigned char[sizeof(kPrefix)]);
    std::memcpy(prefix.get(), kPrefix, sizeof(kPrefix));
    return prefix;
}

}  // namespace

ProtocalParam_WBFKey::ProtocalParam_WBFKey()
    : m_sendPrefix(makePrefix()),
      m_sendPrefixLen(sizeof(kPrefix)),
      m_recvPrefix(makePrefix()),
      m_recvPrefixLen(sizeof(kPrefix)) {}
