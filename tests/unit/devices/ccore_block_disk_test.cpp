/*
 * Tests the block disk interface against an emulated disk that logs the control requests it
 * receives. Transfers are given in sectors, but requests carry a byte count, so the interface must
 * know the disk's sector size and asks for it when it does not. The log therefore shows both what
 * was transferred and how often the size was asked. Request data travels in a record behind the
 * context's operation argument, not through the direct input and output buffers. The emulator can
 * also be told to fail or to report unusable sizes, which must stop a transfer before it reaches
 * the disk.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "COSAPI/devices/BlockDiskRequests.h"
#include "COSAPI/devices/DevAPI_CCoreBlockDisk.h"
#include "COSAPI/devices/DiskAPI_CCoreBlockDisk.h"
#include "emulator/devices/UserDevice.h"

namespace {

// One control request as the disk saw it, its record read while the call lasted.
struct SeenRequest {
    uint32_t operation = 0;
    // True as soon as one of the four direct buffer arguments is used; disk requests are expected
    // to leave them unused.
    bool withData = false;
    uint64_t startSector = 0;
    uint64_t byteCount = 0;
    // Kept for comparing addresses only, to show that the caller's own buffer reached the disk.
    const void* data = nullptr;
};

// A block disk behind the I/O layer: it answers the size request with `sectorSize` and
// fills a read buffer with the bytes of the sectors asked for.
class BlockDisk : public emu::UserDevice {
  public:
    BlockDisk() : UserDevice(0x7E5B, "block-disk") {}

    // Logs the request before looking at the failure setting, so refused requests count too. The
    // record behind the operation argument is read here because it need not outlive the call.
    DEVIO_RET exchange(const _deviceContext* control, const unsigned char* out, size_t outLength,
                       unsigned char* in, size_t* inLength) override {
        SeenRequest seen;
        seen.operation = control->operation;
        seen.withData = out != nullptr || outLength != 0 || in != nullptr || inLength != nullptr;
        requests.push_back(seen);
        if (failure != devio::OK) {
            return failure;
        }
        // The reference stays valid because nothing is added to the vector after this point in the
        // call.
        SeenRequest& last = requests.back();
        if (control->operation == blockdisk::kGetSectorSize) {
            static_cast<_device_paramter_getsize_sd*>(control->operationArgument)->sectorSize =
                sectorSize;
        } else if (control->operation == blockdisk::kWriteSectors) {
            const auto* record =
                static_cast<const _device_paramter_write_sd*>(control->operationArgument);
            last.startSector = record->startSector;
            last.byteCount = record->byteCount;
            last.data = record->data;
        } else if (control->operation == blockdisk::kReadSectors) {
            const auto* record =
                static_cast<const _device_paramter_read_sd*>(control->operationArgument);
            last.startSector = record->startSector;
            last.byteCount = record->byteCount;
            last.data = record->buffer;
            // Each byte is set to the low byte of the start sector, so a read from sector 10 fills
            // the buffer with 10s.
            std::memset(record->buffer, static_cast<int>(record->startSector), record->byteCount);
        }
        return devio::OK;
    }

    // Answer to the size request; tests change it to 0 or to huge values.
    uint64_t sectorSize = 4096;
    // Anything but OK is returned for each request, the size request included.
    DEVIO_RET failure = devio::OK;
    std::vector<SeenRequest> requests;
};

class CCoreBlockDiskTest : public ::testing::Test {
  protected:
    // Without a device handle the calls below would have no disk to talk to, so the test stops
    // here.
    void SetUp() override { ASSERT_NE(disk.device(), nullptr); }
    void* device() { return disk.device(); }

    BlockDisk disk;
    BaseAPIEx_CCoreCryptStore transport;
    DiskAPI_CCoreBlockDisk api{&transport};
    _cosDeviceContext ctx{};
};

// The size learned by the first call is kept: the read is request 1 and the write request 2, with
// no further size request between them.
TEST_F(CCoreBlockDiskTest, TheSectorSizeIsTheDisksOwnAndCountsTheBytes) {
    disk.sectorSize = 4096;
    unsigned long size = 0;
    ASSERT_EQ(api.getSectorSize(device(), &ctx, &size), cosret::OK);
    EXPECT_EQ(size, 4096u);
    std::vector<unsigned char> buffer(3 * 4096);
    ASSERT_EQ(api.readBlockData(device(), &ctx, 10, buffer.data(), 3), cosret::OK);
    ASSERT_EQ(disk.requests.size(), 2u);
    const SeenRequest& read = disk.requests[1];
    EXPECT_EQ(read.operation, blockdisk::kReadSectors);
    EXPECT_FALSE(read.withData);
    // The start stays in sectors while the amount is converted to bytes: 3 sectors of 4096 become
    // 12288.
    EXPECT_EQ(read.startSector, 10u);
    EXPECT_EQ(read.byteCount, 3u * 4096u);
    EXPECT_EQ(read.data, buffer.data());
    // The last byte shows that the full three sectors were filled, not just the first.
    EXPECT_EQ(buffer.back(), 10);
    const std::vector<unsigned char> data(2 * 4096, 0x5A);
    ASSERT_EQ(api.writeBlockData(device(), &ctx, 7, data.data(), 2), cosret::OK);
    ASSERT_EQ(disk.requests.size(), 3u);
    EXPECT_EQ(disk.requests[2].operation, blockdisk::kWriteSectors);
    EXPECT_EQ(disk.requests[2].startSector, 7u);
    EXPECT_EQ(disk.requests[2].byteCount, 2u * 4096u);
    EXPECT_EQ(disk.requests[2].data, data.data());
}

// Without an earlier size call, the first read sends the size request itself and the second reuses
// the answer: two reads, three requests.
TEST_F(CCoreBlockDiskTest, AFirstTransferAsksTheSizeOnceAndTheCallersContextStaysAsItWas) {
    disk.sectorSize = 512;
    ctx.operation = 9;
    ctx.timeout = 300;
    std::vector<unsigned char> buffer(3 * 512);
    ASSERT_EQ(api.readBlockData(device(), &ctx, 10, buffer.data(), 3), cosret::OK);
    ASSERT_EQ(api.readBlockData(device(), &ctx, 11, buffer.data(), 1), cosret::OK);
    ASSERT_EQ(disk.requests.size(), 3u);
    EXPECT_EQ(disk.requests[0].operation, blockdisk::kGetSectorSize);
    // 3 sectors of 512 bytes.
    EXPECT_EQ(disk.requests[1].byteCount, 1536u);
    EXPECT_EQ(disk.requests[2].byteCount, 512u);
    // The requests carried their own operation and record, yet the caller's context must come back
    // with its 9 and a null argument.
    EXPECT_EQ(ctx.operation, 9u);
    EXPECT_EQ(ctx.operationArgument, nullptr);
}

// Null buffers, zero sectors and a null size pointer are refused before the disk is asked.
TEST_F(CCoreBlockDiskTest, TransfersNeedABufferSectorsAndAKnownSize) {
    std::vector<unsigned char> buffer(4096);
    EXPECT_EQ(api.readBlockData(device(), &ctx, 0, nullptr, 1), cosret::ARGUMENTBAD);
    EXPECT_EQ(api.writeBlockData(device(), &ctx, 0, buffer.data(), 0), cosret::ARGUMENTBAD);
    unsigned long size = 0;
    EXPECT_EQ(api.getSectorSize(device(), &ctx, nullptr), cosret::ARGUMENTBAD);
    EXPECT_TRUE(disk.requests.empty());
    // A disk that reports no size moves nothing.
    disk.sectorSize = 0;
    // Asking for the size succeeds even when the disk reports 0; only a transfer treats that as
    // invalid data.
    ASSERT_EQ(api.getSectorSize(device(), &ctx, &size), cosret::OK);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(api.readBlockData(device(), &ctx, 0, buffer.data(), 1), cosret::RECEIVE_DATA_INVALID);
    // A size of 0 is not kept as known, so the read asked again: two size requests and no
    // transfer.
    EXPECT_EQ(disk.requests.size(), 2u);
    // Nor does one whose size would overflow the byte count.
    disk.sectorSize = uint64_t{1} << 40;
    // 2^40 bytes per sector times 2^30 sectors is 2^70, beyond 64 bits. Only the renewed size
    // request reaches the disk.
    EXPECT_EQ(api.readBlockData(device(), &ctx, 0, buffer.data(), 1ul << 30), cosret::ARGUMENTBAD);
    EXPECT_EQ(disk.requests.size(), 3u);
}

// Codes of the I/O layer are translated into those of this interface, and the caller's size keeps
// its 77 on failure.
TEST_F(CCoreBlockDiskTest, FailuresAreConvertedAndLeaveTheOutputAlone) {
    disk.failure = devio::DEV_BUSY;
    unsigned long size = 77;
    EXPECT_EQ(api.getSectorSize(device(), &ctx, &size), cosret::DEV_BUSY);
    EXPECT_EQ(size, 77u);
    std::vector<unsigned char> buffer(512);
    // Fails at the size request, because no size is known yet.
    EXPECT_EQ(api.readBlockData(device(), &ctx, 0, buffer.data(), 1), cosret::DEV_BUSY);
    // Locking is refused outright, and the status query does not even object to its null output.
    EXPECT_EQ(api.lockDisk(device(), &ctx, 0), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.unlockDisk(device(), &ctx, 0), cosret::NOT_SUPPORTED);
    EXPECT_EQ(api.getLockStatus(device(), &ctx, 0, nullptr), cosret::NOT_SUPPORTED);
    DiskAPI_CCoreBlockDisk orphan(nullptr);
    EXPECT_EQ(orphan.getSectorSize(device(), &ctx, &size), cosret::BASEAPI_INVALID);
    EXPECT_EQ(orphan.readBlockData(device(), &ctx, 0, buffer.data(), 1), cosret::BASEAPI_INVALID);
}

// Mask 0 asks for nothing and succeeds, while a requested bit gives NOT_SUPPORTED; a null output
// is an argument error even with mask 0. None of these calls, nor initialising, sends the disk a
// request.
TEST_F(CCoreBlockDiskTest, TheDevicePublishesNoInformation) {
    DevAPI_CCoreBlockDisk dev(&transport);
    unsigned int mask = 1;
    ASSERT_EQ(dev.getSupportedDevInfo(&mask), cosret::OK);
    EXPECT_EQ(mask, 0u);
    _COSAPI_DevInfo info{};
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0, &info), cosret::OK);
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0x10, &info), cosret::NOT_SUPPORTED);
    EXPECT_EQ(dev.getDeviceInfo(device(), &ctx, 0, nullptr), cosret::ARGUMENTBAD);
    EXPECT_EQ(dev.sendCommand(device(), &ctx, nullptr, 0ul, nullptr, nullptr),
              cosret::NOT_SUPPORTED);
    EXPECT_EQ(dev.initdevice(device(), &ctx, nullptr, 512), cosret::OK);
    EXPECT_TRUE(disk.requests.empty());
    DevAPI_CCoreBlockDisk orphan(nullptr);
    EXPECT_EQ(orphan.getDeviceInfo(device(), &ctx, 0, &info), cosret::BASEAPI_INVALID);
}

}  // namespace
