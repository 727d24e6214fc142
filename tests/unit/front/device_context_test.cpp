/*
 * Checks the static helpers of BaseAPIEx that turn a caller's device context into a fresh one: a
 * full copy, a copy with its own time limit, and a conversion to the _deviceContext type. A helper
 * context with distinctive values feeds these tests, and a null source must give a zeroed result
 * in all three. The last test covers the default mutex hook.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "COSAPI/protocol/BaseAPIEx.h"

namespace {

// The fields set here are non-zero, so a field missed by a copy shows up as a difference. The
// context stores the idle pointer itself, so the variable behind it must outlive the context.
_cosDeviceContext filledContext(uint64_t* idle) {
    _cosDeviceContext c{};
    c.direction = 2;
    c.operation = kOperationStartIdleMonitor;
    c.operationArgument = idle;
    c.reserved1 = 0x11;
    c.baudRate = 115200;
    c.serialParameters[1] = 3;
    c.timeoutEnabled = 1;
    c.timeout = 300;
    c.reserved2 = 0x22;
    c.reserved3 = 0x33;
    c.reservedWord = 0xA5A5A5A5;
    std::memset(c.reservedBlock, 0x44, sizeof(c.reservedBlock));
    return c;
}

TEST(DeviceContext, CosContextCopiesWholeOrZeroes) {
    uint64_t idle = 500;
    _cosDeviceContext src = filledContext(&idle);
    _cosDeviceContext dst;
    // Filling the target with 0x7F makes sure that a field the helper skips cannot pass as copied
    // or zeroed.
    std::memset(&dst, 0x7F, sizeof(dst));
    ASSERT_EQ(BaseAPIEx::init_cosctx(&src, &dst), cosret::OK);
    EXPECT_EQ(dst.operationArgument, &idle);
    EXPECT_EQ(dst.timeout, 300u);
    EXPECT_EQ(dst.reservedWord, 0xA5A5A5A5u);

    // A missing source is valid input and clears the values left by the copy above. A missing
    // target is the error.
    ASSERT_EQ(BaseAPIEx::init_cosctx(nullptr, &dst), cosret::OK);
    EXPECT_EQ(dst.timeoutEnabled, 0);
    EXPECT_EQ(dst.timeout, 0u);
    EXPECT_EQ(dst.operation, 0u);
    EXPECT_EQ(dst.operationArgument, nullptr);
    EXPECT_EQ(BaseAPIEx::init_cosctx(&src, nullptr), cosret::ARGUMENTBAD);
}

// A limit of the exchange's own replaces the caller's, or a caller's without any; the
// rest of the caller's options ride along.
TEST(DeviceContext, ATimedContextKeepsTheCallersOptionsButNotItsLimit) {
    uint64_t idle = 500;
    _cosDeviceContext src = filledContext(&idle);
    // The source now carries a limit of 300 that is switched off. The result must be switched on
    // with 2000, so both the flag and the value are replaced.
    src.timeoutEnabled = 0;
    _cosDeviceContext timed = BaseAPIEx::timedContext(&src, 2000);
    EXPECT_EQ(timed.timeoutEnabled, 1);
    EXPECT_EQ(timed.timeout, 2000u);
    EXPECT_EQ(timed.operationArgument, &idle);
    EXPECT_EQ(timed.baudRate, 115200u);
    EXPECT_EQ(timed.reservedBlock[15], 0x44);

    // Without a caller's context there are no options to keep: the limit of 32 is set and the rest
    // is expected to be zero.
    timed = BaseAPIEx::timedContext(nullptr, 32);
    EXPECT_EQ(timed.timeoutEnabled, 1);
    EXPECT_EQ(timed.timeout, 32u);
    EXPECT_EQ(timed.operation, 0u);
    EXPECT_EQ(timed.baudRate, 0u);
}

TEST(DeviceContext, DevContextCopiesEveryField) {
    uint64_t idle = 500;
    _cosDeviceContext src = filledContext(&idle);
    _deviceContext dst;
    std::memset(&dst, 0x7F, sizeof(dst));
    ASSERT_EQ(BaseAPIEx::init_devctx(&src, &dst), cosret::OK);
    EXPECT_EQ(dst.direction, 2);
    EXPECT_EQ(dst.operation, kOperationStartIdleMonitor);
    EXPECT_EQ(dst.operationArgument, &idle);
    EXPECT_EQ(dst.reserved1, 0x11);
    EXPECT_EQ(dst.baudRate, 115200u);
    EXPECT_EQ(dst.serialParameters[1], 3);
    EXPECT_EQ(dst.timeoutEnabled, 1);
    EXPECT_EQ(dst.timeout, 300u);
    EXPECT_EQ(dst.reserved3, 0x33);
    EXPECT_EQ(dst.reservedWord, 0xA5A5A5A5u);
    // Index 15 checks the far end of the block, which a copy that is too short would leave at
    // 0x7F.
    EXPECT_EQ(dst.reservedBlock[15], 0x44);

    ASSERT_EQ(BaseAPIEx::init_devctx(nullptr, &dst), cosret::OK);
    EXPECT_EQ(dst.timeout, 0u);
    EXPECT_EQ(dst.reservedBlock[0], 0);
    EXPECT_EQ(BaseAPIEx::init_devctx(&src, nullptr), cosret::ARGUMENTBAD);
}

TEST(DeviceContext, BaseMutexHookAcceptsAnyName) {
    BaseAPIEx base;
    // The base hook accepts even a null name of length 0, so a transport that needs no mutex can
    // leave it alone.
    EXPECT_EQ(base.initCommunicateMutex(nullptr, 0), cosret::OK);
    EXPECT_EQ(base.initCommunicateMutex(reinterpret_cast<const unsigned char*>("dev"), 3),
              cosret::OK);
}

}  // namespace
