// A key behind a UART, whose frames travel in cascade packets: the answer a call gave up
// on comes while the connection closes, and the close reads all of it away, so the next
// user of the key does not take it for the answer to its first command.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "tests/unit/cosapi/KeyLineSupport.h"
#include "tests/unit/cosapi/RoutedDeviceType.h"
#include "tests/unit/transport/TransportTestSupport.h"

namespace {

constexpr _DEV_DEVTYPE kCascadeKeyDeviceType = 0x73;
constexpr uint64_t kCascadeCallLimit = 200;  // milliseconds
// Within the read-away's wait for an answer owed.
constexpr std::chrono::milliseconds kCascadeLateBy(300);

// Enough fingers that the list's answer takes more than one packet.
std::vector<uint8_t> cascadeSlots() {
    std::vector<uint8_t> slots;
    for (uint8_t slot = 0; slot < 120; ++slot) {
        slots.push_back(slot);
    }
    return slots;
}

keyline::Bytes cascadeKeyAnswer(const keyline::Bytes&) {
    keyline::Bytes answer = cascadeSlots();
    answer.insert(answer.end(), {0x90, 0x00});
    return answer;
}

unsigned long cascadeCount(void* handle, const _cosDeviceContext& ctx) {
    unsigned long count = 0;
    const COSAPI_RET ret = COSAPI_GetFPList(handle, &ctx, nullptr, &count);
    return ret == cosret::OK ? count : 0;
}

TEST(CascadeReadAway, TheCloseReadsTheWholeAnswerGivenUpOn) {
    keyline::KeyLine line(true, cascadeKeyAnswer);
    cosapitest::RoutedDeviceType route(kCascadeKeyDeviceType, line);
    const _cosDeviceContext ctx = transporttest::timeoutContext(kCascadeCallLimit);
    void* handle = nullptr;
    _cosDeviceContext connectCtx = ctx;
    ASSERT_EQ(cosapitest::connectByType(USB_SKF_WIRELESS_MOUSE_KEY, "key", &connectCtx, &handle),
              cosret::OK);
    ASSERT_EQ(cascadeCount(handle, ctx), cascadeSlots().size());
    const unsigned packets = line.delivered();
    ASSERT_GT(packets, 2u);

    line.delayAnswer(1, std::chrono::milliseconds(kCascadeCallLimit) + kCascadeLateBy);
    EXPECT_EQ(cascadeCount(handle, ctx), 0u);
    EXPECT_EQ(line.waiting(), packets);
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
    EXPECT_EQ(line.waiting(), 0u);

    ASSERT_EQ(cosapitest::connectByType(USB_SKF_WIRELESS_MOUSE_KEY, "key", &connectCtx, &handle),
              cosret::OK);
    EXPECT_EQ(cascadeCount(handle, ctx), cascadeSlots().size());
    EXPECT_EQ(COSAPI_DisConnect(handle, &ctx), cosret::OK);
}

}  // namespace
