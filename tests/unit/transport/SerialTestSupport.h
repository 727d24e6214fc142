#ifndef TESTS_UNIT_TRANSPORT_SERIALTESTSUPPORT_H
#define TESTS_UNIT_TRANSPORT_SERIALTESTSUPPORT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "COSAPI/DeviceContext.h"
#include "COSAPI/protocol/WorkBuffer.h"
#include "emulator/serial/SerialDevice.h"
#include "tests/unit/protocol/frame_test_util.h"

namespace serialtest {

using crypto_test::Bytes;
using crypto_test::FromHex;
using crypto_test::FromText;
using crypto_test::ToHex;
using frame_test::InstallKey;
using frame_test::unwrapWith;
using frame_test::wrapWith;

// The reads of an exchange: the first read of the transport's own reply reader, of
// `dropRead` bytes, with which it drops what waits on the line before the command goes
// out and finds the line quiet, then `reads`.
inline std::vector<size_t> afterDrop(size_t dropRead, std::vector<size_t> reads) {
    reads.insert(reads.begin(), dropRead);
    return reads;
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
