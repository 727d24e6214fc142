#ifndef TESTS_KEYS_KEYTESTSUPPORT_H
#define TESTS_KEYS_KEYTESTSUPPORT_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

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
