#ifndef TESTS_UNIT_TRANSPORT_SERIALTESTSUPPORT_H
#define TESTS_UNIT_TRANSPORT_SERIALTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "emulator/serial/SerialDevice.h"
#include "tests/unit/protocol/frame_test_util.h"

namespace serialtest {

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::FromText;
using crypto_test::ToHex;
using frame_test::InstallKey;

// Frames a command with the framing `Protocal`; the result's size is the frame's.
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

template <class Protocal>
COSAPI_RET unwrapWith(const Bytes& frame, CmdSet& reply, const CmdCryptParam* crypt = nullptr) {
    Protocal protocal;
    return protocal.unwrapCmd(crypt, nullptr, frame.data(), frame.size(), &reply);
}

// A device of the given firmware on the serial line, connected through the I/O layer.
template <class Firmware>
class SerialTest : public ::testing::Test {
  protected:
    void SetUp() override {
        line = std::make_unique<emu::SerialDevice>(firmware);
        ASSERT_NE(line->device(), nullptr);
    }
    void TearDown() override { line.reset(); }

    void* device() const { return line->device(); }
    size_t writes() const { return line->writes().size(); }

    Firmware firmware;
    std::unique_ptr<emu::SerialDevice> line;
    _cosDeviceContext ctx{};
};

}  // namespace serialtest

#endif
