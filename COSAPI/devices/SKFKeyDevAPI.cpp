/*
 * Implements the device interface once for five kinds of key connection: the link type selects
 * transport, framing parameter and command sets at compile time. The information and erase
 * commands map the reply's status word before they report success, while the raw pass-through
 * leaves the reply to the caller. All commands share the one transport, and `channel` decides for
 * each whether its current channel parameter goes along.
 */
#include "COSAPI/devices/SKFKeyDevAPI.h"

#include <cstdarg>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/devices/KeyApdu.h"
#include "COSAPI/devices/SKFKeyFamilyValues.h"
#include "COSAPI/devices/SKFKeyInfoReply.h"
#include "COSAPI/devices/SKFKeyLinks.h"
#include "COSAPI/protocol/BaseAPIEx_HIDKey.h"
#include "COSAPI/protocol/BaseAPIEx_SPIKey.h"
#include "COSAPI/protocol/BaseAPIEx_SerialFPModule.h"
#include "COSAPI/protocol/BaseAPIEx_WBFKey.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_SModule.h"
#include "COSAPI/protocol/CmdSet_UKeyBin.h"
#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/protocol/CmdSet_UartUKeyEx.h"
#include "COSAPI/protocol/ProtocalParam_SPIKey.h"
#include "COSAPI/protocol/ProtocalParam_WBFKey.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

template <class Link>
SKFKeyDevAPI<Link>::SKFKeyDevAPI(Transport* transport)
    : m_baseAPI(transport), m_parser(new RecvParser_SKF()) {}

template <class Link>
SKFKeyDevAPI<Link>::~SKFKeyDevAPI() = default;

template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::getSupportedDevInfo(unsigned int* mask) {
    return wbf_module::storeMask(mask, skf_key_info::kSupported);
}

template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                             unsigned int flags, _COSAPI_DevInfo* info) {
    COSAPI_RET ret = cosret::checkObjects(m_baseAPI, m_parser);
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Unsupported flags are refused before any traffic and before anything is written to `info`.
    ret = checkSupportedDevInfo(flags);
    if (ret != cosret::OK) {
        return ret;
    }
    KeyReply reply;
    ret = keyExchange<typename Link::InfoSet, typename Link::Param>(
        m_baseAPI, dev, ctx, channel(Link::kInfoUsesChannel),
        KeyApdu::expect(0x80, 0x04, 0x00, true), &reply);
    // The result of keyExchange and the key's own verdict in `reply.sw` are separate, so both must
    // be OK before the data is parsed.
    if (ret == cosret::OK) {
        ret = RecvParser_SKF::receiveData2COSRet(reply.sw);
    }
    if (ret == cosret::OK) {
        ret = skf_key_info::readDeviceInfo(reply.data.data(), reply.data.size(), flags, info);
    }
    // The version text needs a second command, sent only when its flag is set; without the flag
    // the result is final here.
    if (ret != cosret::OK || (flags & devinfo::FIRMWARE_VERSION) == 0) {
        return ret;
    }
    return readVersion(dev, ctx, info);
}

template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::initdevice(void*, const _cosDeviceContext*,
                                          const unsigned char* name, unsigned long length) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    return m_baseAPI->initCommunicateMutex(name, length);
}

template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::clearCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    // A plain `if` on a constant of the link: both branches are compiled for every link, so
    // eraseCOS must build even for links that take the first one.
    if (!Link::kClearsCOS) {
        return DevAPI::clearCOS(dev, ctx);
    }
    return eraseCOS(dev, ctx);
}

template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    // PassArgs has to read the arguments while the list is open; after va_end only `args` is used.
    // The compiler cannot check variadic arguments, so callers must pass exactly the types and
    // order that PassArgs reads.
    const wbf_module::PassArgs args(list);
    va_end(list);
    typename Link::Param param{};
    return wbf_module::passThroughOn<typename Link::RawSet>(m_baseAPI, &param, dev, ctx, args,
                                                            channel(Link::kRawUsesChannel));
}

template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::eraseCOS(void* dev, const _cosDeviceContext* ctx) {
    if (m_baseAPI == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    KeyReply reply;
    // Unlike the information command, this one uses the same command set for every link and a null
    // channel parameter. The sizeof gives the guard's length only as long as kEraseGuard is
    // declared as an array.
    const COSAPI_RET ret = keyExchange<CmdSet_UKeyEx, typename Link::Param>(
        m_baseAPI, dev, ctx, nullptr,
        KeyApdu::carry(0x80, 0xED, 0x00, skf_key_family::kEraseGuard,
                       sizeof(skf_key_family::kEraseGuard)),
        &reply);
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply.sw);
}

// Dereferences the transport without a test, so a caller must have checked it first, as
// getDeviceInfo does through checkObjects.
template <class Link>
COSAPI_RET SKFKeyDevAPI<Link>::readVersion(void* dev, const _cosDeviceContext* ctx,
                                           _COSAPI_DevInfo* info) {
    typename Link::Param param{};
    CmdSet_SModule reply;
    const COSAPI_RET ret = wbf_module::runCommandOn(*m_baseAPI, &param, dev, ctx, channel(true),
                                                    wbf_module::kCmdVersionText, nullptr, 0, reply);
    return ret != cosret::OK
               ? ret
               : wbf_module::storeVersionText(reply.m_inData.get(), reply.m_inDataLen, info);
}

template <class Link>
const CmdCryptParam* SKFKeyDevAPI<Link>::channel(bool used) const {
    // The null test is needed because sendCommand evaluates this call before anything in it has
    // checked the transport.
    return used && m_baseAPI != nullptr ? m_baseAPI->m_curCryptParam : nullptr;
}

// The member definitions live in this source file, so a new link type needs its own line here;
// otherwise code that uses it does not link.
template class SKFKeyDevAPI<skf_key::HIDLink>;
template class SKFKeyDevAPI<skf_key::SPILink>;
template class SKFKeyDevAPI<skf_key::SerialLink>;
template class SKFKeyDevAPI<skf_key::UKeyLink>;
template class SKFKeyDevAPI<skf_key::UartUKeyLink>;
