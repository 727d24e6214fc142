// The module's hostile-reply fault against the library's readers: each reply is a
// well-formed frame whose contents lie about their sizes; the reader refuses it
// within the bytes that came, and the next, honest reply reads as usual.
#include <gtest/gtest.h>

#include "COSAPI/fpmodule/FPAPI_WBFMOCFPModule.h"
#include "COSAPI/management/DevAPI_WBFMOCFPModule.h"
#include "tests/unit/fpmodule/FPModuleTestSupport.h"

namespace {

using fptest::rangeMessage;

class HostileReplies : public fptest::MOCTest {
  protected:
    void armOnce() { ASSERT_EQ(module->commands().execute("fault hostile-reply 1"), "ok"); }

    COSAPI_RET list(unsigned long room, unsigned long* count) {
        std::vector<_COSAPI_FPRecord> records(room);
        *count = room;
        return api.getFPList(device, &ctx, records.data(), count);
    }

    FPAPI_WBFMOCFPModule api{&transport};
};

TEST_F(HostileReplies, SlotTableWithMoreSlotsThanRoomFillsNothing) {
    ASSERT_TRUE(fingers().store(3, "A"));
    ASSERT_TRUE(fingers().store(7, "B"));
    armOnce();
    unsigned long count = 0;
    // 64 full bytes: 512 slots for a room of 255.
    EXPECT_NE(list(255, &count), cosret::OK);
    EXPECT_EQ(count, 512u);
    ASSERT_EQ(list(255, &count), cosret::OK);
    EXPECT_EQ(count, 2u);
}

TEST_F(HostileReplies, StateAnswerShorterThanItsResultIsRefused) {
    ASSERT_TRUE(fingers().store(7, "B"));
    _COSAPI_VerifyFPMessage range = rangeMessage(0, 10);
    ASSERT_EQ(api.verifyFP(device, &ctx, &range), cosret::OK);
    fingers().touch("B");
    armOnce();
    _COSAPI_VerifyFPResult result{};
    unsigned long count = 0;
    EXPECT_EQ(api.getVerifyFPState(device, &ctx, nullptr, &result, &count),
              cosret::RECEIVE_DATA_INVALID);
    EXPECT_EQ(count, 0u);
}

TEST_F(HostileReplies, DeviceInformationOutsideItsFieldsIsRefused) {
    DevAPI_WBFMOCFPModule info(&transport, USB_MOC_TR560);
    const unsigned int flags[] = {devinfo::SERIAL_NUMBER, devinfo::MAX_ENROLL_COUNT,
                                  devinfo::FIRMWARE_VERSION, devinfo::CHIP_ID};
    for (unsigned int flag : flags) {
        armOnce();
        _COSAPI_DevInfo read{};
        EXPECT_EQ(info.getDeviceInfo(device, &ctx, flag, &read), cosret::RECEIVE_DATA_INVALID)
            << std::hex << flag;
        EXPECT_EQ(info.getDeviceInfo(device, &ctx, flag, &read), cosret::OK) << std::hex << flag;
    }
}

}  // namespace
