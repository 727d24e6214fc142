/*
 * Drives fingerprint modules through one-byte commands: it reads device information, sets up the
 * connection, manages the channel key, and sends loader, format, signing and raw commands. Most
 * commands pass through run, which picks plain or channel encryption; runConfirmed adds a check
 * that the answer belongs to the command. setUp comes first on a connection: it takes the
 * transport's lock, fills the feature table and stores the channel IV, which installChannelKey
 * later relies on. The transport holds the shared state, namely the channel record, the active key
 * pointer and a borrowed pointer to the feature table.
 */
#include "COSAPI/management/ModuleDevAPI.h"

#include <cstdarg>
#include <cstring>
#include <new>

#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "COSAPI/protocol/BaseAPIEx_CorbyModule.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModuleBin.h"
#include "COSAPI/protocol/ProtocalParam_Serial.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kCmdDeviceInfo = 0xA1;
constexpr unsigned char kCmdProductId = 0xA7;
constexpr unsigned char kCmdImportKey = 0xB0;
constexpr unsigned char kCmdChannelIv = 0xB1;
constexpr unsigned char kCmdFormat = 0xB2;
constexpr unsigned char kCmdSign = 0xB4;
constexpr unsigned char kCmdChannelKey = 0xB5;
constexpr unsigned char kCmdEnrollTouches = 0xB7;
constexpr unsigned char kCmdChipId = 0xFC;
constexpr unsigned char kCmdToLoader = 0xFD;
constexpr unsigned char kCmdClearFirmware = 0xFE;

// These four flags are answered from one 0xA1 reply, so asking for several of them costs no
// further command.
constexpr unsigned int kIdentityFlags =
    devinfo::SERIAL_NUMBER | devinfo::COS_VERSION | devinfo::FP_INDEX_END | devinfo::FP_START_INDEX;
// Both counts have one source, a single 0xB7 reply or the family's fixed rules, and are filled in
// together.
constexpr unsigned int kCountFlags = devinfo::MAX_ENROLL_COUNT | devinfo::MIN_ENROLL_COUNT;

// In the identity reply the version starts at byte 0, the slot range is in bytes 4 and 5, and the
// serial number starts at byte 6, which leaves 38 - 6 = 32 bytes for it.
constexpr unsigned long kIdentityReplySize = 38;
constexpr unsigned long kSerialOffset = 6;
// A product id reply has to be this long although only its first two bytes are used.
constexpr unsigned long kProductIdReplySize = 64;
constexpr unsigned long kChipIdSize = 32;
// Length of the serial number's tail that attachIdentity hands to the feature table.
constexpr unsigned long kIdentificationSize = 16;
constexpr uint64_t kCommandTimeout = 2000;
constexpr uint64_t kFlushTimeout = 32;
constexpr uint32_t kFixedSlotEnd = 1000;
// Form 1 is open to each family; form 3 needs the constructor's secondLoaderForm.
constexpr int kFirstLoaderForm = 1;
constexpr int kSecondLoaderForm = 3;

// The channel's cipher settings, as the family records them.
constexpr uint32_t kModeLow = 0x3;
constexpr uint32_t kModeHigh = 0x2;

}  // namespace

// The firmware clear starts with the family's common guard. A derived class may point
// m_clearFirmwareGuard elsewhere, but the data there must have the same size, because clearUserCOS
// takes the length from the common array.
template <class Transport, class Param>
ModuleDevAPI<Transport, Param>::ModuleDevAPI(Transport* baseAPI, const WBFDevInfoRules& rules,
                                             bool secondLoaderForm)
    : m_baseAPI(baseAPI),
      m_recvParser(new RecvParser_SModule()),
      m_features(new COSFeature_FPModule()),
      m_clearFirmwareGuard(wbf_family::kClearFirmwareGuard),
      m_infoRules(rules),
      m_secondLoaderForm(secondLoaderForm) {}

template <class Transport, class Param>
ModuleDevAPI<Transport, Param>::~ModuleDevAPI() = default;

// With fromModule off, readCounts and the slot fields of readIdentity use fixed values, and with
// ownTimeout off, getDeviceInfo passes the caller's context through unchanged.
template <class Transport, class Param>
WBFDevInfoRules ModuleDevAPI<Transport, Param>::hostRules(unsigned int supported,
                                                          uint32_t maxEnrollCount,
                                                          uint32_t minEnrollCount) {
    WBFDevInfoRules rules;
    rules.supported = supported;
    rules.ownTimeout = false;
    rules.fromModule = false;
    rules.maxEnrollCount = maxEnrollCount;
    rules.minEnrollCount = minEnrollCount;
    return rules;
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::checkObjects() const {
    return cosret::checkObjects(m_baseAPI, m_recvParser);
}

// Asking for the channel does not guarantee encryption: m_curCryptParam is null until a key is
// installed and again after it is removed, and the command then goes out plain. An override of
// this method changes each command sent through it, but not takeWaitingReply, writeLoaderSwitch or
// rawExchange, which call the transport on their own.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::run(void* dev, const _cosDeviceContext* ctx,
                                               bool channel, unsigned char command,
                                               const unsigned char* data, unsigned long length,
                                               CmdSet_SModule& reply) {
    const CmdCryptParam* crypt = channel ? m_baseAPI->m_curCryptParam : nullptr;
    Param param;
    return wbf_module::runCommandOn(*m_baseAPI, &param, dev, ctx, crypt, command, data, length,
                                    reply);
}

// Sends the command at most twice. If the first answer is not confirmed as its own, the loop runs
// again with the same reply object; if the second is not confirmed either, the loop ends and the
// result is RECEIVE_DATA_INVALID.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::runConfirmed(void* dev, const _cosDeviceContext* ctx,
                                                        bool channel, unsigned char command,
                                                        const unsigned char* data,
                                                        unsigned long length,
                                                        CmdSet_SModule& reply) {
    constexpr int kSends = 2;
    for (int send = 0; send < kSends; ++send) {
        COSAPI_RET ret = run(dev, ctx, channel, command, data, length, reply);
        bool own = false;
        // Only a successful exchange is confirmed. A failed one leaves own false but is returned
        // at once, so an error status from the module does not cause a second send.
        if (ret == cosret::OK) {
            ret = m_baseAPI->confirmReply(dev, ctx, &own);
        }
        if (ret != cosret::OK || own) {
            return ret;
        }
    }
    return cosret::RECEIVE_DATA_INVALID;
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, m_infoRules.supported);
}

// Works through the flag groups in a fixed order and stops at the first failure. Fields filled by
// earlier groups keep their new values then, so after an error the caller must not take info as
// either complete or untouched.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                                         unsigned int flags,
                                                         _COSAPI_DevInfo* info) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // The copy is declared outside the branch because ctx may point to it for the rest of the
    // method, through all the reads below.
    _cosDeviceContext copy{};
    if (m_infoRules.ownTimeout) {
        copy = BaseAPIEx::timedContext(ctx, kCommandTimeout);
        ctx = &copy;
    }
    // Flags are checked before the first command, so a refused request causes no traffic.
    if ((ret = checkSupportedDevInfo(flags)) != cosret::OK) {
        return ret;
    }
    if ((flags & kIdentityFlags) != 0 &&
        (ret = readIdentity(dev, ctx, flags, info)) != cosret::OK) {
        return ret;
    }
    if ((flags & kCountFlags) != 0 && (ret = readCounts(dev, ctx, info)) != cosret::OK) {
        return ret;
    }
    if ((flags & devinfo::PRODUCT_ID) != 0 && (ret = readProductId(dev, ctx, info)) != cosret::OK) {
        return ret;
    }
    if ((flags & devinfo::FIRMWARE_VERSION) != 0 &&
        (ret = readVersionText(dev, ctx, info)) != cosret::OK) {
        return ret;
    }
    if ((flags & devinfo::CHIP_ID) != 0) {
        return readChipId(dev, ctx, info);
    }
    return cosret::OK;
}

// Fills up to four fields from one reply. The answer is judged by its length: under 38 bytes is a
// misfit, exactly 38 is taken, and a longer first answer makes the method ask again.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::readIdentity(void* dev, const _cosDeviceContext* ctx,
                                                        unsigned int flags, _COSAPI_DevInfo* info) {
    // A status about a running or cancelled operation cannot belong to this command, so the link
    // is marked as doubtful. The status itself is still returned unchanged, and setUp uses it to
    // decide on a second attempt.
    auto ask = [&](CmdSet_SModule& reply) {
        const COSAPI_RET asked = run(dev, ctx, true, kCmdDeviceInfo, nullptr, 0, reply);
        if (answersState(asked)) {
            m_baseAPI->doubtReply();
        }
        return asked;
    };
    CmdSet_SModule first;
    COSAPI_RET ret = ask(first);
    // A longer answer may be another command's that came late, to an earlier connection too
    // (a signature, a product id): the identity is asked again once the link's check has put
    // it in step, and that answer is taken.
    CmdSet_SModule again;
    // For example, a 64-byte first answer exceeds 38 and is dropped. The second answer may be
    // longer than 38 bytes and is still taken, so a module whose identity really is longer works
    // at the cost of one extra exchange.
    const bool longer = ret == cosret::OK && first.m_inDataLen > kIdentityReplySize;
    if (longer) {
        m_baseAPI->doubtReply();
        ret = ask(again);
    }
    const CmdSet_SModule& reply = longer ? again : first;
    if (ret != cosret::OK) {
        return ret;
    }
    // The reads below reach fixed offsets without further tests, so this check keeps them inside
    // the reply; 37 bytes are already too few.
    if (reply.m_inDataLen < kIdentityReplySize) {
        return misfit();
    }
    const unsigned char* data = reply.m_inData.get();
    if ((flags & devinfo::SERIAL_NUMBER) != 0) {
        std::memcpy(info->pbSerialNumber, data + kSerialOffset, sizeof(info->pbSerialNumber));
    }
    if ((flags & devinfo::COS_VERSION) != 0) {
        // The first byte is raised only in the caller's copy: 0 from the module becomes 1, and 255
        // would wrap to 0 in the eight-bit cast.
        std::memcpy(info->pbCOSVersion, data, sizeof(info->pbCOSVersion));
        // The module counts its product line from 0, the host from 1.
        info->pbCOSVersion[0] = static_cast<uint8_t>(info->pbCOSVersion[0] + 1);
    }
    if ((flags & devinfo::FP_INDEX_END) != 0) {
        // The module reports the end of its slot range in one byte, so it can give at most 255,
        // while the fixed range ends at 1000.
        info->dwFPIndexEnd = m_infoRules.fromModule ? data[4] : kFixedSlotEnd;
    }
    if ((flags & devinfo::FP_START_INDEX) != 0) {
        info->dwFPStartIndex = m_infoRules.fromModule ? data[5] : 0;
    }
    return cosret::OK;
}

// Fixed counts are answered without any traffic. Otherwise the module reports one number of
// touches, which serves as both maximum and minimum: a first byte of 8 gives 8 and 8.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::readCounts(void* dev, const _cosDeviceContext* ctx,
                                                      _COSAPI_DevInfo* info) {
    if (!m_infoRules.fromModule) {
        info->dwMaxEnrollCount = m_infoRules.maxEnrollCount;
        info->dwMinEnrollCount = m_infoRules.minEnrollCount;
        return cosret::OK;
    }
    CmdSet_SModule reply;
    // The length test below accepts anything that is not empty, so a late answer to another
    // command would pass it. That is why this read goes through runConfirmed.
    COSAPI_RET ret = runConfirmed(dev, ctx, true, kCmdEnrollTouches, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    if (reply.m_inDataLen == 0) {
        return misfit();
    }
    info->dwMaxEnrollCount = reply.m_inData[0];
    info->dwMinEnrollCount = reply.m_inData[0];
    return cosret::OK;
}

// The id comes from the feature table unless the rules demand the command or the table says the
// module supports it. The table is filled by attachIdentity, so this choice depends on the set-up
// having run.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::readProductId(void* dev, const _cosDeviceContext* ctx,
                                                         _COSAPI_DevInfo* info) {
    if (!m_infoRules.productIdByCommand && !m_features->m_supportProductID) {
        info->dwProductID = m_features->m_productID;
        return cosret::OK;
    }
    CmdSet_SModule reply;
    COSAPI_RET ret = run(dev, ctx, true, kCmdProductId, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length is what tells this answer from others here, as the command goes through run
    // without a confirmation.
    if (reply.m_inDataLen < kProductIdReplySize) {
        return misfit();
    }
    // The id is sent high byte first: 0x12 followed by 0x34 gives 0x1234.
    info->dwProductID = (reply.m_inData[0] << 8) | reply.m_inData[1];
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::readVersionText(void* dev, const _cosDeviceContext* ctx,
                                                           _COSAPI_DevInfo* info) {
    CmdSet_SModule reply;
    COSAPI_RET ret = runConfirmed(dev, ctx, true, wbf_module::kCmdVersionText, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = wbf_module::storeVersionText(reply.m_inData.get(), reply.m_inDataLen, info);
    // Text that does not have the expected form is treated like a reply of the wrong length, so
    // that the transport learns of it too. Other results pass through as they are.
    return ret == cosret::RECEIVE_DATA_INVALID ? misfit() : ret;
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::readChipId(void* dev, const _cosDeviceContext* ctx,
                                                      _COSAPI_DevInfo* info) {
    CmdSet_SModule reply;
    COSAPI_RET ret = runConfirmed(dev, ctx, true, kCmdChipId, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // A shorter id is accepted, so length alone cannot identify the answer, and runConfirmed has
    // to vouch for it. The upper limit also bounds the copy below.
    if (reply.m_inDataLen > kChipIdSize) {
        return misfit();
    }
    // The fill has to come before the copy. With a 12-byte id, bytes 0 to 11 hold the id and the
    // bytes from 12 on stay 0xFF.
    std::memset(info->pbChipID, 0xFF, sizeof(info->pbChipID));
    std::memcpy(info->pbChipID, reply.m_inData.get(), reply.m_inDataLen);
    return cosret::OK;
}

// The IV is read only after the identity was accepted, so a failed identity leaves the transport's
// channel record unchanged.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::attachFeatures(void* dev, const _cosDeviceContext* ctx,
                                                          _COSAPI_COSTYPE type) {
    const COSAPI_RET ret = attachIdentity(dev, ctx, type);
    return ret != cosret::OK ? ret : readChannelIv(dev, ctx);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::attachIdentity(void* dev, const _cosDeviceContext* ctx,
                                                          _COSAPI_COSTYPE type) {
    _COSAPI_DevInfo info{};
    // Going through getDeviceInfo gives this read the family's timeout rule and the second request
    // for an overlong answer. The version it returns already has its first byte raised by one, and
    // setFeatures receives it in that form.
    COSAPI_RET ret = getDeviceInfo(dev, ctx, devinfo::SERIAL_NUMBER | devinfo::COS_VERSION, &info);
    if (ret != cosret::OK) {
        return ret;
    }
    // The identification is the last 16 bytes of the serial number field; in a 32-byte field these
    // would be bytes 16 to 31.
    ret = m_features->setFeatures(
        type, info.pbCOSVersion, sizeof(info.pbCOSVersion),
        info.pbSerialNumber + sizeof(info.pbSerialNumber) - kIdentificationSize,
        kIdentificationSize);
    if (ret != cosret::OK) {
        return ret;
    }
    // The transport gets a plain pointer while m_features stays the owner, so the pointer is valid
    // only as long as this object lives. It is set after setFeatures succeeded, so a failure
    // leaves the earlier pointer in place.
    m_baseAPI->m_feature = m_features.get();
    return cosret::OK;
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::readChannelIv(void* dev, const _cosDeviceContext* ctx) {
    CmdSet_SModule reply;
    // The request goes out plain, even when a channel key is active.
    const COSAPI_RET ret = run(dev, ctx, false, kCmdChannelIv, nullptr, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    CmdCryptParam& channel = m_baseAPI->m_cryptParam;
    // The modes are set whether or not the reply carries a usable IV. The key and m_curCryptParam
    // are not touched, so this does not switch the channel on or off.
    channel.m_modeLow = kModeLow;
    channel.m_modeHigh = kModeHigh;
    // An IV longer than the buffer is not taken; the old one stays.
    if (reply.m_inDataLen != 0 && reply.m_inDataLen <= Transport::kKeyBufferSize) {
        // The length is updated together with the bytes, so m_ivLen keeps describing what the
        // buffer holds.
        std::memcpy(channel.m_iv.get(), reply.m_inData.get(), reply.m_inDataLen);
        channel.m_ivLen = reply.m_inDataLen;
    }
    return cosret::OK;
}

// Reads without sending a command first, so whatever arrives within the short timeout is left over
// from before. The stale object is discarded on return.
template <class Transport, class Param>
void ModuleDevAPI<Transport, Param>::takeWaitingReply(void* dev, const _cosDeviceContext* ctx) {
    const _cosDeviceContext flush = BaseAPIEx::timedContext(ctx, kFlushTimeout);
    CmdSet_SModule stale;
    stale.resetInData();
    Param param;
    // The result is ignored on purpose: finding nothing to take off is no reason to fail the
    // set-up.
    m_baseAPI->sendInput(dev, &flush, nullptr, nullptr, &param, &stale);
}

// The order matters: the lock is set up before any traffic, and the waiting reply is taken off
// before the first command, whose answer it could otherwise be mistaken for.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::setUp(void* dev, const _cosDeviceContext* ctx,
                                                 const unsigned char* name, unsigned long length,
                                                 _COSAPI_COSTYPE type, bool takeWaiting) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if ((ret = m_baseAPI->initCommunicateMutex(name, length)) != cosret::OK) {
        return ret;
    }
    if (takeWaiting) {
        takeWaitingReply(dev, ctx);
    }
    // For example, a late cancel status makes this call return DEV_OP_CANCEL, and the whole read
    // is repeated once. Other failures are returned without a repeat, and the second result is
    // final whatever it is.
    ret = attachFeatures(dev, ctx, type);
    // The first reply may be an earlier user's that came after the flush, or a late one of
    // the module's own. It was doubted: the read made again finds the link put back in
    // step first.
    if (ret == cosret::RECEIVE_DATA_INVALID || answersState(ret)) {
        ret = attachFeatures(dev, ctx, type);
    }
    return ret;
}

// Marking the link and choosing the status are kept together here, so a caller that returns this
// result cannot forget to report the doubt.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::misfit() {
    m_baseAPI->doubtReply();
    return cosret::RECEIVE_DATA_INVALID;
}

// readIdentity uses this to mark the link doubtful and setUp uses it to repeat the read. A status
// added here therefore takes effect in both places.
template <class Transport, class Param>
bool ModuleDevAPI<Transport, Param>::answersState(COSAPI_RET ret) {
    return ret == cosret::DEV_OP_CANCEL || cosret::isInProgress(ret);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::toLoader(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    const wbf_module::LoaderArgs loader(args);
    va_end(args);
    // Only the form is passed on; the two values before it in the list have no influence.
    return toLoaderForm(dev, ctx, loader.form);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::toLoaderForm(void* dev, const _cosDeviceContext* ctx,
                                                        int form) {
    if (form == kFirstLoaderForm) {
        return switchToLoader(dev, ctx, wbf_family::kToLoaderGuard);
    }
    // Form 3 in a family without the second loader form falls through to ARGUMENTBAD, just like an
    // unknown number.
    if (form == kSecondLoaderForm && m_secondLoaderForm) {
        return switchToLoader(dev, ctx, wbf_family::kToLoaderGuardV2);
    }
    return cosret::ARGUMENTBAD;
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::switchToLoader(void* dev, const _cosDeviceContext* ctx,
                                                          const unsigned char* guard) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    // The guard arrives as a pointer and carries no size, so the length comes from the first guard
    // array. The second form's guard is sent with that same length and has to match it.
    return run(dev, ctx, false, kCmdToLoader, guard, sizeof(wbf_family::kToLoaderGuard), reply);
}

// Composes the command and writes it without reading an answer. Only the transport is tested,
// because the reply parser has no part in this; OK therefore means the bytes were written, not
// that the module reached its loader.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::writeLoaderSwitch(void* dev,
                                                             const _cosDeviceContext* ctx,
                                                             const CmdCryptParam* crypt,
                                                             const unsigned char* guard) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_SModule command;
    const COSAPI_RET ret = command.compose(kCmdToLoader, guard, sizeof(wbf_family::kToLoaderGuard));
    Param param;
    // A command that could not be composed is not written, and its own error is returned.
    return ret != cosret::OK ? ret
                             : m_baseAPI->sendOutput(dev, ctx, crypt, nullptr, &param, &command);
}

// The format command goes under the active channel key and carries no data. The caller learns the
// outcome from the status alone, as the reply object is dropped.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::formatModule(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    return run(dev, ctx, true, kCmdFormat, nullptr, 0, reply);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::signOnModule(void* dev, const _cosDeviceContext* ctx,
                                                        const unsigned char* data,
                                                        unsigned long length,
                                                        unsigned char* signature,
                                                        unsigned long* signatureLength) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    // Tested before the command goes out, so the module does not compute a signature whose length
    // could not be reported.
    if (signatureLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    CmdSet_SModule reply;
    if ((ret = run(dev, ctx, true, kCmdSign, data, length, reply)) != cosret::OK) {
        return ret;
    }
    return wbf_module::copyReply(reply, signature, signatureLength);
}

// Has four outcomes. An empty key ends the channel on the host; a module that takes keys gets the
// key first and the host installs it afterwards; with m_hostSideKey the host installs it unsent;
// otherwise nothing changes and the result is still OK. A caller must not read OK as proof that
// the channel is encrypted.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::installChannelKey(void* dev,
                                                             const _cosDeviceContext* ctx,
                                                             const unsigned char* key,
                                                             unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    if (key == nullptr || length == 0) {
        // Nothing is sent to the module in this case. The active pointer is cleared before the key
        // is wiped, so it does not refer to an emptied record.
        m_baseAPI->m_curCryptParam = nullptr;
        m_baseAPI->m_cryptParam.wipeKey();
        return cosret::OK;
    }
    // Without an attached feature table the module counts as not taking a key, unless
    // m_keyNeedsFeature is off, in which case the table is not consulted.
    const COSFeature_FPModule* features = m_baseAPI->m_feature;
    const bool moduleTakesKey =
        !m_keyNeedsFeature || (features != nullptr && features->m_supportCommCrypt);
    if (!moduleTakesKey && !m_hostSideKey) {
        return cosret::OK;
    }
    // The host could not hold a longer key for the channel the module would switch to.
    if (length > Transport::kKeyBufferSize) {
        return cosret::ARGUMENTBAD;
    }
    // The module has to accept the key before the host switches. If the sending fails, the host's
    // earlier channel state stays in force.
    if (moduleTakesKey && (ret = sendChannelKey(dev, ctx, key, length)) != cosret::OK) {
        return ret;
    }
    installKey(key, length);
    return cosret::OK;
}

// Encrypts in two passes: the first call has no output buffer and yields the size needed, the
// second fills a buffer of that size. An error from either call is converted to the API's own
// codes, and nothing is sent.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::sendChannelKey(void* dev, const _cosDeviceContext* ctx,
                                                          const unsigned char* key,
                                                          unsigned long length) {
    size_t cipherLength = 0;
    CommUtilRetCode cu =
        CommUtil_sm2_encrypt(wbf_family::kSM2PublicKey, sizeof(wbf_family::kSM2PublicKey), key,
                             length, nullptr, &cipherLength);
    if (cu != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(cu);
    }
    // The non-throwing form turns a failed allocation into a null pointer, which is reported as
    // HOST_MEMORY instead of leaving as an exception.
    std::unique_ptr<unsigned char[]> cipher(new (std::nothrow) unsigned char[cipherLength]);
    if (!cipher) {
        return cosret::HOST_MEMORY;
    }
    cu = CommUtil_sm2_encrypt(wbf_family::kSM2PublicKey, sizeof(wbf_family::kSM2PublicKey), key,
                              length, cipher.get(), &cipherLength);
    if (cu != commutil::COMMUTIL_OK) {
        return COSCommon_CommUtilRetConvert(cu);
    }
    CmdSet_SModule reply;
    // Sent outside the channel, since the key is already encrypted with SM2. The length is the one
    // left by the second call.
    return run(dev, ctx, false, kCmdChannelKey, cipher.get(), cipherLength, reply);
}

// Requires a key that is not null and not longer than kKeyBufferSize; installChannelKey tests both
// beforehand. The IV is left alone, so the one stored by readChannelIv stays in use.
template <class Transport, class Param>
void ModuleDevAPI<Transport, Param>::installKey(const unsigned char* key, unsigned long length) {
    CmdCryptParam& channel = m_baseAPI->m_cryptParam;
    channel.m_modeLow = kModeLow;
    channel.m_modeHigh = kModeHigh;
    channel.wipeKey();  // no tail of a longer earlier key stays behind
    std::memcpy(channel.m_key.get(), key, length);
    channel.m_keyLen = length;
    // Made active last, when modes, key and length are complete, because run hands this record to
    // the transport as soon as the pointer is set.
    m_baseAPI->m_curCryptParam = &channel;
}

// Passes the caller's data to the module as it is and outside the channel. The host's own channel
// record does not change, so this does not replace installChannelKey.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::importChannelKey(void* dev, const _cosDeviceContext* ctx,
                                                            const unsigned char* data,
                                                            unsigned long length) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    return run(dev, ctx, false, kCmdImportKey, data, length, reply);
}

// The variable arguments are not read; whatever a caller adds after ctx has no effect.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    return clearUserCOS(dev, ctx);
}

// Unlike the loader switch, the clear goes under the active channel key. Its data is the guard
// that m_clearFirmwareGuard points to at the time of the call.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::clearUserCOS(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET ret = checkObjects();
    if (ret != cosret::OK) {
        return ret;
    }
    CmdSet_SModule reply;
    return run(dev, ctx, true, kCmdClearFirmware, m_clearFirmwareGuard,
               sizeof(wbf_family::kClearFirmwareGuard), reply);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::sendCommand(void* dev, const _cosDeviceContext* ctx,
                                                       ...) {
    va_list args;
    va_start(args, ctx);
    const wbf_module::PassArgs raw(args);
    va_end(args);
    // This reaches the typed overload, not this method again: a parameter with a declared type is
    // a better match than the ellipsis.
    return sendCommand(dev, ctx, raw.data, raw.length, raw.out, raw.outLength);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                                         unsigned int type, ...) {
    va_list args;
    va_start(args, type);
    const wbf_module::PassArgs raw(args);
    va_end(args);
    // The cast is needed to reach the typed overload. An unsigned int does not convert to the
    // enumeration by itself, so without the cast the call would match only the variable-argument
    // form and recurse without end.
    return sendCommandEx(dev, ctx, static_cast<_COSAPI_CMDSET_TYPE>(type), raw.data, raw.length,
                         raw.out, raw.outLength);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::sendCommand(void* dev, const _cosDeviceContext* ctx,
                                                       const unsigned char* command,
                                                       unsigned long length, unsigned char* reply,
                                                       unsigned long* replyLength) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // A family chooses the status for these missing arguments through m_rawArgumentFault, while a
    // missing transport is reported as BASEAPI_INVALID in any case. The reply buffer is not tested
    // here.
    if (command == nullptr || replyLength == nullptr) {
        return m_rawArgumentFault;
    }
    return rawExchange(dev, ctx, CMDSET_TYPE_SMODULEBIN, command, length, reply, replyLength);
}

template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                                         _COSAPI_CMDSET_TYPE type,
                                                         const unsigned char* command,
                                                         unsigned long length, unsigned char* reply,
                                                         unsigned long* replyLength) {
    // Here a missing command or reply length gives the same status as a missing transport;
    // m_rawArgumentFault applies to sendCommand alone.
    if (m_baseAPI == nullptr || command == nullptr || replyLength == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return rawExchange(dev, ctx, type, command, length, reply, replyLength);
}

// The type selects the command set class that carries the caller's bytes. No channel record is
// passed along, and a type outside the two cases is refused before anything is sent.
template <class Transport, class Param>
COSAPI_RET ModuleDevAPI<Transport, Param>::rawExchange(void* dev, const _cosDeviceContext* ctx,
                                                       _COSAPI_CMDSET_TYPE type,
                                                       const unsigned char* command,
                                                       unsigned long length, unsigned char* reply,
                                                       unsigned long* replyLength) {
    Param param;
    switch (type) {
        case CMDSET_TYPE_SMODULEBIN:
            return wbf_module::rawExchangeOn<CmdSet_SModuleBin>(
                *m_baseAPI, &param, dev, ctx, command, length, reply, replyLength);
        case CMDSET_TYPE_BINSTREAM:
            return wbf_module::rawExchangeOn<CmdSet_BinStream>(*m_baseAPI, &param, dev, ctx,
                                                               command, length, reply, replyLength);
        default:
            return cosret::NOT_SUPPORTED;
    }
}

// The template bodies live in this source file, so the transports usable with this class are those
// listed here, each with its own framing record. A new one needs its own line.
template class ModuleDevAPI<BaseAPIEx_WBFKey, ProtocalParam_WBFKey>;
template class ModuleDevAPI<BaseAPIEx_HIDKey, ProtocalParam_HIDKey>;
template class ModuleDevAPI<BaseAPIEx_CorbyModule, ProtocalParam_CorbyModule>;
template class ModuleDevAPI<BaseAPIEx_SerialFPModule, ProtocalParam_SerialFPModule>;
