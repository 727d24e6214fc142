/*
 * Writes index records to the card in fixed frames and reads a key-use counter from it.
 * writeIndexFile numbers the records and hands them one at a time to writeRecord, which splits
 * each into three frames. Both public calls check the objects and arguments first, then take one
 * sequence number and put it in the protocol parameters they send with. A write stops at the first
 * error, so earlier frames and records have already gone out by then.
 */
#include "COSAPI/management/TestAPI_5813Talven.h"

#include <algorithm>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_5813Talven.h"

namespace {

// Each record goes out in three frames: 3,072, 3,072 and 2,050 bytes.
struct IndexFrame {
    unsigned char part;
    unsigned char sizeHigh;
    unsigned long offset;
    unsigned long size;
};
// The pieces cover a record without gap or overlap: 3072 + 3072 + 2050 = 8194, the value of
// kIndexRecordSize, so a change to one needs a change to the others.
constexpr IndexFrame kIndexFrames[] = {
    {0x00, 0x0C, 0, 3072}, {0x01, 0x0C, 3072, 3072}, {0x02, 0x08, 6144, 2050}};
constexpr unsigned long kFrameHeaderSize = 5;
constexpr unsigned long kLargestFrame = 3072;

constexpr unsigned char kKeyUsageApdu[4] = {0x80, 0xEB, 0x00, 0x00};
constexpr unsigned long kKeyUsageReplySize = 8;

}  // namespace

TestAPI_5813Talven::TestAPI_5813Talven(BaseAPIEx_5813Talven* baseAPI)
    : m_baseAPI(baseAPI), m_recvParser(new RecvParser_SKF()) {}

COSAPI_RET TestAPI_5813Talven::checkObjects() const {
    return cosret::checkObjects(m_baseAPI, m_recvParser);
}

COSAPI_RET TestAPI_5813Talven::writeRecord(void* dev, const _cosDeviceContext* ctx,
                                           ProtocalParam_5813Talven& param, uint16_t index,
                                           const unsigned char* record) {
    // Sized for the largest frame, 5 + 3072 = 3077 bytes. The last frame fills only 5 + 2050 =
    // 2055 of it, and compose is given that length, so leftover bytes are not sent.
    unsigned char frame[kFrameHeaderSize + kLargestFrame];
    for (const IndexFrame& part : kIndexFrames) {
        // The index goes high byte first: 0x0105 gives 01 05.
        const unsigned char header[kFrameHeaderSize] = {static_cast<unsigned char>(index >> 8),
                                                        static_cast<unsigned char>(index),
                                                        part.part, part.sizeHigh, 0x00};
        std::copy(header, header + kFrameHeaderSize, frame);
        std::copy(record + part.offset, record + part.offset + part.size, frame + kFrameHeaderSize);
        CmdSet_BinStream command;
        CmdSet_BinStream reply;
        COSAPI_RET ret = command.compose(frame, kFrameHeaderSize + part.size);
        if (ret == cosret::OK) {
            ret = reply.resetInData();
        }
        // The card's answer to a frame carries nothing to check.
        if (ret == cosret::OK) {
            ret = m_baseAPI->sendCommand(dev, ctx, nullptr, nullptr, &param, &command, &reply);
        }
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET TestAPI_5813Talven::writeIndexFile(void* dev, const _cosDeviceContext* ctx,
                                              unsigned char block, unsigned short count,
                                              unsigned char* records) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (records == nullptr || block >= kBlockLimit) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_5813TalvenCustom param;
    // Taken once per call, after the argument checks, so a refused call uses no number up.
    param.m_sequence = m_sequence.next();
    // A count of zero sends nothing and still returns OK.
    for (unsigned short i = 0; i < count; ++i) {
        // With block 2 and count 100, record 5 gets index 205; the cast wraps larger results, so
        // 70000 becomes 4464.
        const uint16_t index = static_cast<uint16_t>(block * count + i);
        ret = writeRecord(dev, ctx, param, index, records + i * kIndexRecordSize);
        if (ret != cosret::OK) {
            return ret;
        }
    }
    return cosret::OK;
}

COSAPI_RET TestAPI_5813Talven::getQuantumKeyUsage(void* dev, const _cosDeviceContext* ctx,
                                                  unsigned char selector, unsigned int* counter) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (counter == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    ProtocalParam_5813TalvenCustom param;
    param.m_sequence = m_sequence.next();
    param.m_frameKind = ProtocalParam_5813Talven::kDeviceFrame;
    CmdSet_UKeyEx command;
    CmdSet_UKeyEx reply;
    ret = command.compose(kKeyUsageApdu[0], kKeyUsageApdu[1], kKeyUsageApdu[2], kKeyUsageApdu[3],
                          &selector, 1);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    if (ret == cosret::OK) {
        ret = m_baseAPI->sendCommand(dev, ctx, nullptr, nullptr, &param, &command, &reply);
    }
    if (ret == cosret::OK) {
        // A delivered reply can still carry a refusal, so the status word decides before the data
        // is read.
        ret = RecvParser_SKF::receiveData2COSRet(reply.m_sw);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Bytes up to index 7 are read below, so a shorter reply is refused and *counter stays
    // unchanged.
    if (reply.m_inDataLen < kKeyUsageReplySize) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned char* data = reply.m_inData.get();
    *counter = static_cast<unsigned int>(data[7]) << 24 | static_cast<unsigned int>(data[1]) << 16 |
               static_cast<unsigned int>(data[2]) << 8 | data[3];
    return cosret::OK;
}
