#ifndef TESTS_UNIT_PROTOCOL_FRAME_TEST_UTIL_H
#define TESTS_UNIT_PROTOCOL_FRAME_TEST_UTIL_H

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"
#include "tests/unit/crypto/crypto_test_util.h"

namespace frame_test {

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::ToHex;

// Bytes from hex text; spaces only separate.
inline Bytes hex(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return FromHex(text);
}

// Frames a command; the result's size is the frame's.
inline COSAPI_RET Wrap(const CmdCryptParam* crypt, const CmdSet& command, Bytes& frame) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    unsigned long size = 0;
    COSAPI_RET ret = protocal.wrapCmd(crypt, &param, &command, nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    frame.assign(size, 0);
    return protocal.wrapCmd(crypt, &param, &command, frame.data(), &size);
}

inline COSAPI_RET Unwrap(const CmdCryptParam* crypt, const Bytes& frame, CmdSet& reply) {
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    return protocal.unwrapCmd(crypt, &param, frame.data(), frame.size(), &reply);
}

// Frames a command with the framing `Protocal` and no parameter record; the result's
// size is the frame's.
template <class Protocal>
COSAPI_RET wrapWith(const CmdSet& command, Bytes& frame, const CmdCryptParam* crypt = nullptr) {
    Protocal protocal;
    unsigned long size = 0;
    COSAPI_RET ret = protocal.wrapCmd(crypt, nullptr, &command, nullptr, &size);
    if (ret != cosret::OK) {
        return ret;
    }
    frame.assign(size, 0);
    return protocal.wrapCmd(crypt, nullptr, &command, frame.data(), &size);
}

// Unframes a reply from a copy of exactly its size, so that a read past it is caught.
template <class Protocal>
COSAPI_RET unwrapWith(const Bytes& frame, CmdSet& reply, const CmdCryptParam* crypt = nullptr) {
    Protocal protocal;
    std::unique_ptr<unsigned char[]> copy(new unsigned char[frame.size()]);
    std::copy(frame.begin(), frame.end(), copy.get());
    return protocal.unwrapCmd(crypt, nullptr, copy.get(), frame.size(), &reply);
}

// A channel-key record as a transport fills it: 128-byte buffers, 16 bytes used.
inline void InstallKey(CmdCryptParam& crypt, const Bytes& key, const Bytes& iv) {
    crypt.m_key.reset(new unsigned char[128]());
    crypt.m_iv.reset(new unsigned char[128]());
    std::memcpy(crypt.m_key.get(), key.data(), key.size());
    std::memcpy(crypt.m_iv.get(), iv.data(), iv.size());
    crypt.m_keyLen = key.size();
    crypt.m_ivLen = iv.size();
}

}  // namespace frame_test

#endif
