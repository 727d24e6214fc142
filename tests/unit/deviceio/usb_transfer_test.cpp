/*
 * Drives commands over one USB connection to an emulated device and checks results, lengths and
 * the number of transfers, opens and resets they cause. The control block's direction selects a
 * write, a bulk read or an interrupt read; direction 0 or no block at all means write, then read.
 * Faults are armed on a single endpoint and used up by later transfers, so a test can count the
 * retries. Failed transfers may replace the handle underneath, yet the connection object stays the
 * same. Two tests park a read in a second thread and wait for its transfer to show up on the bus
 * before going on.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "COSAPI/DeviceIo/USBWBF.h"
#include "COSAPI/DeviceIo/USBWBF_Device.h"
#include "tests/unit/deviceio/UsbTestSupport.h"

namespace {

using namespace devio;
using usbemu::TransferFault;
using usbtest::Bytes;
using usbtest::controlBlock;

constexpr uint64_t kShortTimeout = 20;  // ms

// Wraps the one command function into a write and a read, and gives access to the emulated
// device's queued replies and transfer counts.
class UsbTransfer : public usbtest::UsbConnectionTest {
  protected:
    DEVIO_RET write(const Bytes& bytes, uint64_t timeoutMs = kShortTimeout) {
        const _deviceContext control = controlBlock(devdir::WRITE, timeoutMs);
        return USBWBF_SendCmd_Ex(device, &control, bytes.data(), bytes.size(), nullptr, nullptr);
    }
    // The length goes in as the capacity and comes back as the reply's length, or as the length
    // needed if the buffer was too small. Resizing to it lets a test read either one from
    // reply.size().
    DEVIO_RET read(int32_t direction, Bytes& reply, uint64_t timeoutMs = kShortTimeout,
                   size_t capacity = 64) {
        const _deviceContext control = controlBlock(direction, timeoutMs);
        reply.assign(capacity, 0);
        size_t length = capacity;
        const DEVIO_RET ret =
            USBWBF_SendCmd_Ex(device, &control, nullptr, 0, reply.data(), &length);
        reply.resize(length);
        return ret;
    }
    // Replies are queued per endpoint. The cast holds only while the plugged device runs an
    // EchoModel.
    void queueReply(uint8_t endpoint, const Bytes& bytes) {
        bus().update(id, [&](usbemu::DeviceModel& model) {
            static_cast<usbtest::EchoModel&>(model).replies[endpoint].push_back(bytes);
        });
    }
    unsigned transfers(uint8_t endpoint) { return bus().stats(id).transfers[endpoint]; }
};

TEST_F(UsbTransfer, ExchangeWritesThenReads) {
    open();
    const Bytes command = {0xEF, 0x01, 0x02, 0x03};
    Bytes reply(16);
    size_t length = reply.size();
    const _deviceContext control = controlBlock(0, kShortTimeout);
    EXPECT_EQ(
        USBWBF_SendCmd_Ex(device, &control, command.data(), command.size(), reply.data(), &length),
        OK);
    reply.resize(length);
    EXPECT_EQ(reply, command);

    // Without a control block: the same exchange without a time limit.
    length = 16;
    reply.assign(16, 0);
    EXPECT_EQ(
        USBWBF_SendCmd_Ex(device, nullptr, command.data(), command.size(), reply.data(), &length),
        OK);
    EXPECT_EQ(length, command.size());
    // A null command is refused even with length 0; an empty command needs a real pointer.
    EXPECT_EQ(USBWBF_SendCmd_Ex(device, nullptr, nullptr, 0, reply.data(), &length), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_SendCmd_Ex(nullptr, nullptr, command.data(), 1, reply.data(), &length),
              ARGUMENTBAD);
}

// A zero-length write is a genuine transfer, not a no-op: the device records one empty message.
TEST_F(UsbTransfer, EmptyWriteIsOneTransfer) {
    open();
    const _deviceContext control = controlBlock(devdir::WRITE, kShortTimeout);
    // Only its address matters: it supplies a non-null pointer for a command of length 0.
    const unsigned char none = 0;
    EXPECT_EQ(USBWBF_SendCmd_Ex(device, &control, &none, 0, nullptr, nullptr), OK);
    EXPECT_EQ(transfers(0x01), 1u);
    EXPECT_EQ(models[id]->written, std::vector<Bytes>{Bytes{}});
    EXPECT_EQ(USBWBF_SendCmd_Ex(device, nullptr, nullptr, 0, nullptr, nullptr), ARGUMENTBAD);
}

// One retry scenario: how many transfers are armed to fail, and what a single write call must then
// return and cost. The reopens figure is checked against both opens and resets.
struct TransferRetryCase {
    const char* name;
    TransferFault fault;
    unsigned failures;
    DEVIO_RET expected;
    unsigned writes;
    unsigned reopens;
};

// A timeout is repeated once and never reopens the device, so lasting timeouts cost 2 writes.
// Other failures get up to 4 writes with one reset and reopen on the way: with three failures
// armed, the fourth write succeeds after the reopen.
TEST_F(UsbTransfer, WriteRetries) {
    const TransferRetryCase cases[] = {
        {"one timeout", TransferFault::Timeout, 1, OK, 2, 0},
        {"timeouts", TransferFault::Timeout, 9, TIMEOUT, 2, 0},
        {"one failure", TransferFault::Failed, 1, OK, 2, 0},
        {"failures", TransferFault::Failed, 9, COMMUNICATE_FAIL, 4, 1},
        {"three failures", TransferFault::Failed, 3, OK, 4, 1},
        {"stalls", TransferFault::Stall, 9, COMMUNICATE_FAIL, 4, 1},
    };
    open();
    for (const TransferRetryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The counters run on for the whole connection, and draining old faults adds to them, so
        // each case measures from its own snapshot.
        usbemu::DeviceStats before = bus().stats(id);
        // Nine armed timeouts outlast the call: it uses 2 and leaves 7. The draining loop below
        // then needs three failing writes of 2 each, and a fourth that times out once before it
        // succeeds.
        bus().failTransfers(id, 0x01, c.fault, c.failures);
        EXPECT_EQ(write({0x55}), c.expected);
        usbemu::DeviceStats after = bus().stats(id);
        EXPECT_EQ(after.transfers[0x01] - before.transfers[0x01], c.writes);
        EXPECT_EQ(after.opens - before.opens, c.reopens);
        EXPECT_EQ(after.resets - before.resets, c.reopens);
        // Left-over faults would leak into the next case.
        while (write({0x00}) != OK) {
        }
    }
}

// Unlike a write, a failed read is not repeated: the caller gets the error, but the connection is
// already reset and reopened for the next command.
TEST_F(UsbTransfer, FailedReadClosesResetsAndReopens) {
    open();
    bus().failTransfers(id, 0x81, TransferFault::Failed);
    Bytes reply;
    EXPECT_EQ(read(devdir::BULK_READ, reply), COMMUNICATE_FAIL);
    EXPECT_EQ(transfers(0x81), 1u);  // not repeated
    usbemu::DeviceStats stats = bus().stats(id);
    // The first open belongs to the initial connection, the second to the recovery. One open
    // handle shows that the old one was closed.
    EXPECT_EQ(stats.opens, 2u);
    EXPECT_EQ(stats.resets, 1u);
    EXPECT_EQ(stats.openHandles, 1u);

    // The reopened connection carries on.
    queueReply(0x81, {9, 8, 7});
    EXPECT_EQ(read(devdir::BULK_READ, reply), OK);
    EXPECT_EQ(reply, (Bytes{9, 8, 7}));

    // A read that times out is reported and changes nothing.
    EXPECT_EQ(read(devdir::BULK_READ, reply), TIMEOUT);
    stats = bus().stats(id);
    EXPECT_EQ(stats.opens, 2u);
}

// An oversized reply is consumed, not kept: the 10 bytes do not fit into 4, the needed length is
// reported, and the next read with enough room finds nothing and times out. A caller cannot
// recover the reply by retrying with a larger buffer.
TEST_F(UsbTransfer, ReplyLongerThanTheBufferIsDropped) {
    open();
    queueReply(0x81, Bytes(10, 0xAB));
    Bytes reply;
    EXPECT_EQ(read(devdir::BULK_READ, reply, kShortTimeout, 4), BUFFER_TOO_SMALL);
    EXPECT_EQ(reply.size(), 10u);  // the needed length
    EXPECT_EQ(read(devdir::BULK_READ, reply), TIMEOUT);

    size_t length = 4;
    const _deviceContext control = controlBlock(devdir::BULK_READ, kShortTimeout);
    // A read needs both a buffer and a length; there is no size query here.
    EXPECT_EQ(USBWBF_SendCmd_Ex(device, &control, nullptr, 0, nullptr, nullptr), ARGUMENTBAD);
    EXPECT_EQ(USBWBF_SendCmd_Ex(device, &control, nullptr, 0, nullptr, &length), ARGUMENTBAD);
}

// A missing interrupt endpoint counts as nothing to report: OK with length 0 instead of an error.
TEST_F(UsbTransfer, InterruptReadWithoutEndpointIsEmpty) {
    open(false);
    Bytes reply;
    EXPECT_EQ(read(devdir::INTERRUPT_READ, reply), OK);
    EXPECT_TRUE(reply.empty());
    // Looks for an entry, not a value, so it passes only if the bus recorded nothing for that
    // endpoint.
    EXPECT_EQ(bus().stats(id).transfers.count(0x83), 0u);
}

TEST_F(UsbTransfer, InterruptReadFromEndpoint83) {
    open(true);
    queueReply(0x83, {0x01});
    Bytes reply;
    EXPECT_EQ(read(devdir::INTERRUPT_READ, reply), OK);
    EXPECT_EQ(reply, Bytes{0x01});
    EXPECT_EQ(transfers(0x83), 1u);
}

// A timeout of 0 means no limit. The result and reply belong to the reader thread until the join,
// so they are checked only afterwards.
TEST_F(UsbTransfer, ReadWithoutLimitWaitsForTheAnswer) {
    open();
    Bytes reply;
    DEVIO_RET result = UNKOWN;
    std::thread reader([&] { result = read(devdir::BULK_READ, reply, 0); });
    // The reader holds only the input mutex, so a write goes through meanwhile; the echo
    // then answers the waiting read.
    ASSERT_TRUE(usbtest::eventually([&] { return transfers(0x81) == 1; }));
    EXPECT_EQ(write({0x42, 0x43}), OK);
    reader.join();
    EXPECT_EQ(result, OK);
    EXPECT_EQ(reply, (Bytes{0x42, 0x43}));
}

// A read without a time limit must still end when the device disappears, otherwise the join would
// never return.
TEST_F(UsbTransfer, UnpluggedDeviceEndsAWaitingRead) {
    open();
    Bytes reply;
    DEVIO_RET result = UNKOWN;
    std::thread reader([&] { result = read(devdir::BULK_READ, reply, 0); });
    ASSERT_TRUE(usbtest::eventually([&] { return transfers(0x81) == 1; }));
    bus().unplug(id);
    reader.join();
    EXPECT_EQ(result, COMMUNICATE_FAIL);
    // The reopen failed, so the connection has no handle any more: the device is gone.
    EXPECT_EQ(write({1}), COMMUNICATE_FAIL);
}

}  // namespace
