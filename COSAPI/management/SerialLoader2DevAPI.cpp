/*
 * Updates a serial loader's firmware and reads its version text. An update derives the chunk key,
 * sends the image in enciphered pieces in rising order, then sends a digest of the whole plain
 * image; the first failure ends it with that code, and a new call starts again from the first
 * byte. Version query and update both work on a timed copy of the caller's context, while the
 * transport and parser come from the base class.
 */
#include "COSAPI/management/SerialLoader2DevAPI.h"

#include <algorithm>
#include <cstring>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/management/SerialLoaderFamilyValues.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_SerialLockFPModule.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kVersionFunction = 0x04;
constexpr unsigned char kChunkFunction = 0x02;
constexpr unsigned char kFirstChunk = 0x00;
constexpr unsigned char kFurtherChunk = 0x01;
constexpr unsigned char kLastChunk = 0x02;
// Travels in the same position as the chunk marks above, so the digest also goes out under
// kChunkFunction and is told apart by this value.
constexpr unsigned char kDigestPlace = 0x03;
constexpr unsigned long kDigestSize = 32;
constexpr uint64_t kTimeout = 1000;
// Sub-command header: E0, function, place, two more bytes.
constexpr unsigned long kHeaderSize = 5;
// Spare room for padding: the ciphertext may outgrow the chunk by up to one 8-byte cipher block.
constexpr unsigned long kDesBlock = 8;

}  // namespace

// Obtains the key by running the family's stored block through 3DES under kChunkKeyWrap, with both
// closing flags 0 where sendChunk passes 1. On failure the converted code comes back and key is
// left unwritten, so it must not be used.
COSAPI_RET serialLoaderChunkKey(unsigned char (&key)[24]) {
    unsigned char halves[16];
    size_t size = sizeof(halves);
    const CommUtilRetCode ret = CommUtil_3des_ede3_ecb(
        serial_loader_family::kChunkKeyWrap, serial_loader_family::kChunkKeyBlock,
        sizeof(serial_loader_family::kChunkKeyBlock), halves, &size, 0, 0);
    if (ret != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(ret);
    }
    // Two-key triple DES: the 16 bytes give the first and second DES keys, and bytes 0 to 7 are
    // repeated as the third to fill 24.
    std::memcpy(key, halves, 16);
    std::memcpy(key + 16, halves, 8);
    return cosret::OK;
}

// The mask given to the base is what getSupportedDevInfo reports, and getDeviceInfo refuses other
// bits, so the two must change together.
template <class Transport>
SerialLoader2DevAPI<Transport>::SerialLoader2DevAPI(Transport* transport)
    : SerialLoaderDevAPI<Transport>(transport, devinfo::FIRMWARE_VERSION) {}

template <class Transport>
COSAPI_RET SerialLoader2DevAPI<Transport>::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                                         unsigned int flags,
                                                         _COSAPI_DevInfo* info) {
    COSAPI_RET ret = cosret::checkObjects(this->m_transport, this->m_parser);
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // One unsupported bit refuses the whole request, even when the firmware version is asked for
    // as well. Flags of 0 pass this test and return OK below with info untouched.
    if ((flags & ~devinfo::FIRMWARE_VERSION) != 0) {
        return cosret::NOT_SUPPORTED;
    }
    if ((flags & devinfo::FIRMWARE_VERSION) == 0) {
        return ret;
    }
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kTimeout);
    CmdSet_SModule reply;
    if ((ret = loaderQuery(*this->m_transport, dev, &copy, kVersionFunction, 2, reply)) !=
        cosret::OK) {
        return ret;
    }
    // The reply's last two bytes are not part of the text.
    if (reply.m_inDataLen < 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // A 12-byte reply yields 10 bytes of text; the check above keeps this subtraction from going
    // below zero.
    return wbf_module::storeVersionText(reply.m_inData.get(), reply.m_inDataLen - 2, info);
}

template <class Transport>
COSAPI_RET SerialLoader2DevAPI<Transport>::sendChunk(void* dev, const _cosDeviceContext* ctx,
                                                     const unsigned char* key, unsigned char place,
                                                     const unsigned char* chunk,
                                                     unsigned long size) {
    // Sized for the largest result: a full chunk takes 5 + 2 + 4,096 + 8 = 4,111 bytes. cipherSize
    // goes in as the room available and comes back as the real ciphertext length.
    protocol::Bytes data(kHeaderSize + 2 + size + kDesBlock);
    size_t cipherSize = size + kDesBlock;
    const CommUtilRetCode cipher =
        CommUtil_3des_ede3_ecb(key, chunk, size, data.data() + kHeaderSize + 2, &cipherSize, 1, 1);
    if (cipher != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(cipher);
    }
    const unsigned char header[kHeaderSize] = {0xE0, kChunkFunction, place, 0x00, 0x00};
    std::memcpy(data.data(), header, kHeaderSize);
    // Low byte first: 4,104 bytes of ciphertext, 0x1008, are written as 08 10. Two bytes can
    // express at most 65,535, which bounds any increase of kChunkSize.
    data[kHeaderSize] = static_cast<unsigned char>(cipherSize);
    data[kHeaderSize + 1] = static_cast<unsigned char>(cipherSize >> 8);
    // Drops the unused padding room, so that the command's size agrees with the length just
    // written.
    data.resize(kHeaderSize + 2 + cipherSize);
    CmdSet_SModule reply;
    return loaderModuleCommand(*this->m_transport, dev, ctx, this->kLoaderCommand, data.data(),
                               data.size(), reply);
}

template <class Transport>
COSAPI_RET SerialLoader2DevAPI<Transport>::sendDigest(void* dev, const _cosDeviceContext* ctx,
                                                      const unsigned char* image,
                                                      unsigned long length) {
    // The length field counts 33 bytes, the digest and one closing byte, so the whole command is 5
    // + 2 + 33 = 40 bytes.
    unsigned char data[kHeaderSize + 2 + kDigestSize + 1] = {
        0xE0, kChunkFunction, kDigestPlace, 0x01, 0x00, kDigestSize + 1, 0x00};
    size_t size = kDigestSize;
    static const unsigned char kNothing = 0;
    // Hashes the plain image, not the ciphertext. A null image arrives only with length 0, as
    // updateFPModuleCOS ensures, and kNothing then gives the hash a valid pointer.
    const CommUtilRetCode digest = CommUtil_sha256(image != nullptr ? image : &kNothing, length,
                                                   data + kHeaderSize + 2, &size);
    if (digest != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(digest);
    }
    data[sizeof(data) - 1] = 0x01;
    CmdSet_SModule reply;
    return loaderModuleCommand(*this->m_transport, dev, ctx, this->kLoaderCommand, data,
                               sizeof(data), reply);
}

template <class Transport>
COSAPI_RET SerialLoader2DevAPI<Transport>::updateFPModuleCOS(
    void* dev, const _cosDeviceContext* ctx, const unsigned char* image, unsigned long length,
    COSAPI_ProgressCallback progress, void* user) {
    if (!this->m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    if (this->m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // Null with length 0 is let through: the loop sends nothing and only the digest of empty input
    // goes out.
    if (image == nullptr && length != 0) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char key[24];
    COSAPI_RET ret = serialLoaderChunkKey(key);
    if (ret != cosret::OK) {
        return ret;
    }
    const _cosDeviceContext copy = BaseAPIEx::timedContext(ctx, kTimeout);
    for (unsigned long offset = 0; offset < length; offset += kChunkSize) {
        wbf_module::reportProgress(progress, user, wbf_module::percentOf(offset, length));
        const unsigned long size = std::min(kChunkSize, length - offset);
        // For 10,000 bytes the pieces start at 0, 4,096 and 8,192: first, further with 5,904 bytes
        // left, and last with 1,808 left.
        const unsigned char place = offset == 0                     ? kFirstChunk
                                    : length - offset >= kChunkSize ? kFurtherChunk
                                                                    : kLastChunk;
        if ((ret = sendChunk(dev, &copy, key, place, image + offset, size)) != cosret::OK) {
            return ret;
        }
    }
    if ((ret = sendDigest(dev, &copy, image, length)) != cosret::OK) {
        return ret;
    }
    // The loop reports before each chunk from its starting offset, so 100 appears here only once
    // the digest command has succeeded.
    wbf_module::reportProgress(progress, user, 100);
    return cosret::OK;
}

template class SerialLoader2DevAPI<BaseAPIEx_SerialFPModule>;
template class SerialLoader2DevAPI<BaseAPIEx_SerialLockFPModule>;
