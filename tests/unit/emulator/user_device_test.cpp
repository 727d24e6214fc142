#include <gtest/gtest.h>

#include "tests/unit/transport/DeviceTestSupport.h"

namespace {

// A device of the type and name of one gone, as the next test's device is, still has a number
// of its own: the path the tests name by it never leads the library to what it keeps for the
// earlier device (a reply that device's link was left owing).
TEST(UserDeviceNumber, IsNotAnEarlierDevicesOfTheSameName) {
    const devicetest::Bytes answer;
    unsigned earlier = 0;
    {
        devicetest::PassingLine gone(answer);
        ASSERT_NE(gone.device(), nullptr);
        earlier = gone.number();
    }
    devicetest::PassingLine line(answer);
    ASSERT_NE(line.device(), nullptr);
    EXPECT_NE(line.number(), earlier);
}

}  // namespace
