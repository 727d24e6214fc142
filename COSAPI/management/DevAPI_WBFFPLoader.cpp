/*
 * Updates the loader from a text image: the text is first parsed into lines, then each line's
 * bytes go out as one byte-stream frame whose answer must report success. The variadic update
 * entry hands its list to a shared helper together with this object. Callers' raw commands go to
 * the base class, which frames them by type.
 */
#include "COSAPI/management/DevAPI_WBFFPLoader.h"

#include <cstdarg>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/management/FirmwareImageReaders.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

// Where the loader's status sits in the data of its answer.
constexpr unsigned long kStatusAt = 8;

}  // namespace

DevAPI_WBFFPLoader::DevAPI_WBFFPLoader(BaseAPIEx_WBFKey* transport)
    : WBFLoaderDevAPI(transport), m_parser(new RecvParser_SModule()) {}

COSAPI_RET DevAPI_WBFFPLoader::getDeviceInfo(void*, const _cosDeviceContext*, unsigned int flags,
                                             _COSAPI_DevInfo* info) {
    // Both objects are checked before the arguments, although the answer itself needs no command
    // and leaves info unwritten.
    COSAPI_RET ret = cosret::checkObjects(m_transport, m_parser);
    if (ret != cosret::OK) {
        return ret;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return flags == 0 ? cosret::OK : cosret::NOT_SUPPORTED;
}

COSAPI_RET DevAPI_WBFFPLoader::updateCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // The helper receives a pointer to the open list, so va_end has to wait until it returns.
    const COSAPI_RET ret = wbf_module::loaderUpdate(*this, dev, ctx, &args);
    va_end(args);
    return ret;
}

// Uses m_transport unchecked; updateFPModuleCOS tests it before the first line is sent.
COSAPI_RET DevAPI_WBFFPLoader::sendLine(void* dev, const _cosDeviceContext* ctx,
                                        const protocol::Bytes& line) {
    CmdSet_BinStream command;
    CmdSet_BinStream reply;
    COSAPI_RET ret = command.compose(line.data(), line.size());
    if (ret == cosret::OK) {
        ret = wbf_module::exchange(*m_transport, dev, ctx, nullptr, command, reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The status is at index 8, so an answer needs at least nine bytes; with eight or fewer, the
    // read below would run past the data.
    if (reply.m_inDataLen <= kStatusAt) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return RecvParser_SModule::receiveData2COSRet(reply.m_inData[kStatusAt]);
}

COSAPI_RET DevAPI_WBFFPLoader::updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                                 const unsigned char* image, unsigned long length,
                                                 COSAPI_ProgressCallback progress, void* user) {
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    std::vector<firmware_image::HexLine> lines;
    // The whole text is parsed before the first frame leaves, so an image the reader rejects sends
    // nothing to the loader.
    COSAPI_RET ret = firmware_image::readHexLines(image, length, lines);
    if (ret != cosret::OK) {
        return ret;
    }
    // Holds one offset per line in the same order, so the index given to the lambda below selects
    // the line that belongs to that offset.
    std::vector<unsigned long> offsets;
    for (const firmware_image::HexLine& line : lines) {
        offsets.push_back(line.offset);
    }
    return wbf_module::sendInTurn(offsets, length, progress, user,
                                  [&](size_t i) { return sendLine(dev, ctx, lines[i].bytes); });
}

COSAPI_RET DevAPI_WBFFPLoader::sendCommandEx(void* dev, const _cosDeviceContext* ctx,
                                             unsigned int type, ...) {
    va_list list;
    va_start(list, type);
    const COSAPI_RET ret = sendModuleOrStream(dev, ctx, type, list);
    va_end(list);
    return ret;
}
