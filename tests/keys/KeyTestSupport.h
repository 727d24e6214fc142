#ifndef TESTS_KEYS_KEYTESTSUPPORT_H
#define TESTS_KEYS_KEYTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "COSAPI/protocol/BaseAPIEx_5813Talven.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "tests/keydoubles/KeyScript.h"

namespace keytest {

using keydouble::Bytes;
using keydouble::KeyAnswer;
using keydouble::KeyRequest;
using keydouble::KeyScript;

inline std::string hexOf(const Bytes& bytes) {
    std::string text;
    char cell[4];
    for (size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(cell, sizeof(cell), i == 0 ? "%02X" : " %02X", bytes[i]);
        text += cell;
    }
    return text;
}

// One transport of each kind of SKF key connection.
struct Transports {
    BaseAPIEx_HIDKey hid;
    BaseAPIEx_SPIKey spi;
    BaseAPIEx_SerialFPModule serial;
    BaseAPIEx_WBFKey wbf;
    BaseAPIEx_5813Talven talven;

    // Every transport holds a channel key, so a command that passes none shows.
    void holdChannelKeys() {
        talven.m_curCryptParam = &talven.m_cryptParam;
        hid.m_curCryptParam = &hid.m_cryptParam;
        spi.m_curCryptParam = &spi.m_cryptParam;
        serial.m_curCryptParam = &serial.m_cryptParam;
        wbf.m_curCryptParam = &wbf.m_cryptParam;
    }
};

// The framing parameter each command of the SKF keys is built with.
inline void expectSKFKeyFraming(const keydouble::Framing& framing) {
    const Bytes tag{'V', 'N', 'R', 'K'};
    const Bytes moduleTag{'V', 'N', 'R', 'K', 0xC0};
    if (framing.kind == "hid") {
        EXPECT_EQ(framing.sendPrefix, tag);
        EXPECT_EQ(framing.recvPrefix, tag);
        EXPECT_EQ(framing.channelPos, 4u);
        EXPECT_EQ(framing.useChannel, 1);
        EXPECT_EQ(framing.channel, 0xD0);
        EXPECT_EQ(framing.timeout, 0u);
        EXPECT_EQ(framing.reportSize, 64u);
        EXPECT_EQ(framing.readTrailer, 1);
    } else if (framing.kind == "wbf" || framing.kind == "spi") {
        EXPECT_EQ(framing.sendPrefix, moduleTag);
        EXPECT_EQ(framing.recvPrefix, moduleTag);
    }
}

// Each test starts with an empty script and ends every wait it left.
class KeyTest : public ::testing::Test {
  protected:
    void SetUp() override { KeyScript::instance().reset(); }
    void TearDown() override { KeyScript::instance().release(); }

    static KeyScript& script() { return KeyScript::instance(); }
    // The commands sent so far, as hex.
    static std::vector<std::string> sent() {
        std::vector<std::string> apdus;
        for (const KeyRequest& request : script().requests()) {
            apdus.push_back(hexOf(request.apdu));
        }
        return apdus;
    }
    // `n` user identifier bytes.
    static Bytes userID(size_t n = 32) {
        Bytes id(n);
        for (size_t i = 0; i < n; ++i) {
            id[i] = static_cast<uint8_t>(0xA0 + i);
        }
        return id;
    }

    void* const device = reinterpret_cast<void*>(0x1234);
    _cosDeviceContext ctx{};
};

}  // namespace keytest

#endif
