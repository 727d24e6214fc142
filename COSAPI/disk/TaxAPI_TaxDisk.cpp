/*
 * Builds one command per operation, sends it and hands its reply data or status back. Reads
 * without input go through leCommand and reads with input through dataCommand; initKey,
 * externalAuth and setWorkMode compose their own request because they return a status only. All of
 * them end in exchange, which does no argument checking, so each public method checks the link
 * before it gets there, itself or through keyRead or dataCommand. Nothing is remembered here
 * between calls.
 */
#include "COSAPI/disk/TaxAPI_TaxDisk.h"

#include <cstring>

#include "COSAPI/protocol/ProtocolBytes.h"
#include "COSAPI/protocol/RecvParser_SKF.h"

namespace {

constexpr unsigned char kCla = 0x80;
constexpr unsigned char kChallenge = 0x84;
constexpr unsigned char kInitKey = 0xA0;
constexpr unsigned char kProtectPubKey = 0xA2;
constexpr unsigned char kExportKey = 0xA4;
constexpr unsigned char kInternalAuth = 0xA6;
constexpr unsigned char kOpenOnline = 0xA8;
constexpr unsigned char kOpenOffline = 0xAC;
// externalAuth chooses between these two by its type argument, 0 or 3.
constexpr unsigned char kExternalAuth0 = 0xAE;
constexpr unsigned char kExternalAuth3 = 0xAF;
constexpr unsigned char kAuthState = 0xB0;
constexpr unsigned char kClearAuthState = 0xB6;
constexpr unsigned char kSetWorkMode = 0xB8;
constexpr unsigned char kGetWorkMode = 0xBA;

constexpr unsigned long kInitKeySize = 64;
// Highest index exportKeys accepts, so the valid ones are 0 to 3.
constexpr unsigned char kLastKeyIndex = 3;
constexpr unsigned int kAuthStateBytes = 3;
// Lc and Le are one byte.
constexpr unsigned long kMaxShort = 0xFF;

// Reply data to the caller's buffer, within the capacity in `*length`; a short buffer
// gets the needed length.
COSAPI_RET copyReply(const CmdSet_UKey& reply, unsigned char* out, unsigned long* length) {
    // Saved first because the next line overwrites it. With a capacity of 16 and a reply of 65
    // bytes, the caller gets 65 in `*length`, BUFFER_TOO_SMALL and an untouched buffer.
    const unsigned long capacity = *length;
    *length = reply.m_inDataLen;
    if (capacity < reply.m_inDataLen) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // An empty reply is a success with length 0; memcpy is skipped because it needs valid pointers
    // even for zero bytes.
    if (reply.m_inDataLen != 0) {
        std::memcpy(out, reply.m_inData.get(), reply.m_inDataLen);
    }
    return cosret::OK;
}

// 255 bytes still pass, 256 do not.
bool isShortData(const unsigned char* data, unsigned long length) {
    return !protocol::isMissingData(data, length) && length <= kMaxShort;
}

}  // namespace

// The single way to the disk for every command here. Callers must have passed m_link.check or
// checkArgument, because the transport pointer is used without a test.
COSAPI_RET TaxAPI_TaxDisk::exchange(void* dev, const _cosDeviceContext* ctx,
                                    const CmdSet_UKey& request, CmdSet_UKey& reply) const {
    // A failure here ends the call before anything is sent.
    COSAPI_RET ret = reply.resetInData();
    if (ret != cosret::OK) {
        return ret;
    }
    ProtocalParam_Vexo param;
    CmdControlParam control;
    ret = m_link.m_transport->sendCommand(dev, ctx, m_link.transportChannel(), &control, &param,
                                          &request, &reply);
    // A transport error wins; the status word is looked at only after a successful send, when it
    // belongs to this command.
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply.m_sw);
}

// P2 is 0 for every command sent this way; P1 carries the key index for exportKeys and is 0
// otherwise.
COSAPI_RET TaxAPI_TaxDisk::leCommand(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                                     unsigned char p1, unsigned long le, CmdSet_UKey& reply) const {
    CmdSet_UKey request;
    request.compose(kCla, ins, p1, 0x00, le);
    return exchange(dev, ctx, request, reply);
}

COSAPI_RET TaxAPI_TaxDisk::dataCommand(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                                       const unsigned char* data, unsigned long dataLength,
                                       unsigned char* out, unsigned long* outLength) const {
    COSAPI_RET ret = m_link.checkArgument(out);
    // A failed link check keeps its own status, as ARGUMENTBAD is set only when that check
    // succeeded.
    if (ret == cosret::OK && (outLength == nullptr || !isShortData(data, dataLength))) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey request;
    CmdSet_UKey reply;
    request.compose(kCla, ins, 0x00, 0x00, data, dataLength);
    ret = exchange(dev, ctx, request, reply);
    // BUFFER_TOO_SMALL arises after the disk has already carried out the command, so calling again
    // with a larger buffer sends it a second time.
    return ret != cosret::OK ? ret : copyReply(reply, out, outLength);
}

COSAPI_RET TaxAPI_TaxDisk::keyRead(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                                   unsigned char p1, unsigned char* key,
                                   unsigned long* length) const {
    COSAPI_RET ret = m_link.checkArgument(key);
    if (ret == cosret::OK && length == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey reply;
    // The key's size is not asked for in advance: the reply sets it, and copyReply compares it
    // with the caller's capacity.
    ret = leCommand(dev, ctx, ins, p1, 0x00, reply);
    return ret != cosret::OK ? ret : copyReply(reply, key, length);
}

COSAPI_RET TaxAPI_TaxDisk::getChallenge(void* dev, const _cosDeviceContext* ctx,
                                        unsigned char* challenge, unsigned long length) {
    COSAPI_RET ret = m_link.checkArgument(challenge);
    // The requested length becomes Le, hence the one-byte limit.
    if (ret == cosret::OK && length > kMaxShort) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey reply;
    ret = leCommand(dev, ctx, kChallenge, 0x00, length, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The challenge is all or nothing: if 16 bytes are asked for and 8 arrive, the buffer stays
    // untouched. A longer reply is cut to the requested length.
    if (reply.m_inDataLen < length) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(challenge, reply.m_inData.get(), length);
    return cosret::OK;
}

COSAPI_RET TaxAPI_TaxDisk::initKey(void* dev, const _cosDeviceContext* ctx, unsigned char* key,
                                   unsigned long length) {
    COSAPI_RET ret = m_link.checkArgument(key);
    // Exactly 64 bytes; 63 and 65 are both refused before sending.
    if (ret == cosret::OK && length != kInitKeySize) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey request;
    CmdSet_UKey reply;
    request.compose(kCla, kInitKey, 0x00, 0x00, key, length);
    return exchange(dev, ctx, request, reply);
}

COSAPI_RET TaxAPI_TaxDisk::readProtectPubKey(void* dev, const _cosDeviceContext* ctx,
                                             unsigned char* key, unsigned long* length) {
    return keyRead(dev, ctx, kProtectPubKey, 0x00, key, length);
}

COSAPI_RET TaxAPI_TaxDisk::exportKeys(void* dev, const _cosDeviceContext* ctx, unsigned char index,
                                      unsigned char* key, unsigned long* length) {
    // Checked ahead of the index so that a link error is reported before ARGUMENTBAD. keyRead
    // repeats the check together with the key and length pointers.
    const COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    return index > kLastKeyIndex ? cosret::ARGUMENTBAD
                                 : keyRead(dev, ctx, kExportKey, index, key, length);
}

// This and the two open commands differ in the instruction byte alone; dataCommand does their
// argument checks and the copying of the reply.
COSAPI_RET TaxAPI_TaxDisk::internalAuth(void* dev, const _cosDeviceContext* ctx,
                                        const unsigned char* data, unsigned long dataLength,
                                        unsigned char* reply, unsigned long* replyLength) {
    return dataCommand(dev, ctx, kInternalAuth, data, dataLength, reply, replyLength);
}

COSAPI_RET TaxAPI_TaxDisk::openDiskOnline(void* dev, const _cosDeviceContext* ctx,
                                          const unsigned char* data, unsigned long dataLength,
                                          unsigned char* reply, unsigned long* replyLength) {
    return dataCommand(dev, ctx, kOpenOnline, data, dataLength, reply, replyLength);
}

COSAPI_RET TaxAPI_TaxDisk::openDiskOffline(void* dev, const _cosDeviceContext* ctx,
                                           const unsigned char* data, unsigned long dataLength,
                                           unsigned char* reply, unsigned long* replyLength) {
    return dataCommand(dev, ctx, kOpenOffline, data, dataLength, reply, replyLength);
}

// The disk takes only the authentication data; `data` is not sent.
COSAPI_RET TaxAPI_TaxDisk::externalAuth(void* dev, const _cosDeviceContext* ctx, unsigned char type,
                                        const unsigned char*, unsigned long,
                                        const unsigned char* authData, unsigned long authLength) {
    COSAPI_RET ret = m_link.check();
    // Types 1 and 2 are refused here, which lets the choice below treat anything but 0 as 3.
    if (ret == cosret::OK && ((type != 0 && type != 3) || !isShortData(authData, authLength))) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey request;
    CmdSet_UKey reply;
    // The type travels as the instruction byte, AE or AF, and P1 stays 0.
    request.compose(kCla, type == 0 ? kExternalAuth0 : kExternalAuth3, 0x00, 0x00, authData,
                    authLength);
    return exchange(dev, ctx, request, reply);
}

// Each call fetches the state bytes together and picks one: `which` 0 gives the first, 2 the
// third.
COSAPI_RET TaxAPI_TaxDisk::getAuthState(void* dev, const _cosDeviceContext* ctx, unsigned int which,
                                        unsigned int* state) {
    COSAPI_RET ret = m_link.checkArgument(state);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey reply;
    ret = leCommand(dev, ctx, kAuthState, 0x00, 0x00, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Tested after the exchange, so a link or disk error is reported ahead of a bad index.
    if (which >= kAuthStateBytes) {
        return cosret::ARGUMENTBAD;
    }
    // The full three bytes are required whichever one is wanted; a two-byte reply fails even for
    // `which` 0.
    if (reply.m_inDataLen < kAuthStateBytes) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *state = reply.m_inData[which];
    return cosret::OK;
}

COSAPI_RET TaxAPI_TaxDisk::clearAuthState(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey reply;
    // The reply is needed for its status word; data in it is dropped.
    return leCommand(dev, ctx, kClearAuthState, 0x00, 0x00, reply);
}

COSAPI_RET TaxAPI_TaxDisk::setWorkMode(void* dev, const _cosDeviceContext* ctx,
                                       unsigned char mode) {
    COSAPI_RET ret = m_link.check();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey request;
    CmdSet_UKey reply;
    // The mode is sent as the single data byte, not in P1. Its value is not limited here, so a
    // refusal has to come from the disk's status word.
    request.compose(kCla, kSetWorkMode, 0x00, 0x00, &mode, 1);
    return exchange(dev, ctx, request, reply);
}

COSAPI_RET TaxAPI_TaxDisk::getWorkMode(void* dev, const _cosDeviceContext* ctx,
                                       unsigned char* mode) {
    COSAPI_RET ret = m_link.checkArgument(mode);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_UKey reply;
    ret = leCommand(dev, ctx, kGetWorkMode, 0x00, 0x01, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A good status word can come without data; this keeps the read of byte 0 inside the reply and
    // leaves `*mode` unchanged.
    if (reply.m_inDataLen == 0) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *mode = reply.m_inData[0];
    return cosret::OK;
}
