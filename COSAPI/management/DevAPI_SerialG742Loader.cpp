/*
 * Drives the loader over two paths that share the device handle. Version, update state and update
 * records go through m_module and depend on m_parser; the download file, the speed change and raw
 * commands go through m_transport. Both kinds of firmware transfer first read the whole input into
 * a list of offsets and then let sendInTurn send the entries one at a time. An update also asks
 * the loader how many records it holds, so that it can go on from there.
 */
#include "COSAPI/management/DevAPI_SerialG742Loader.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "COSAPI/management/FirmwareImageReaders.h"
#include "COSAPI/protocol/CmdSet_BinStream.h"
#include "COSAPI/protocol/CmdSet_KXDBinCmd.h"
#include "COSAPI/protocol/CmdSet_KXDTextCmd.h"
#include "COSAPI/protocol/RecvParser_SKF.h"
#include "COSAPI/protocol/WBFModuleCommand.h"

namespace {

constexpr unsigned char kVersionFunction = 0x04;
constexpr unsigned char kStateFunction = 0x01;
constexpr unsigned long kVersionSize = 4;
constexpr unsigned long kStateSize = 4;
// The length sits at offset 6, high byte first, and 10 bytes come on top of it (six before, two of
// length, two after). Length bytes 00 05 therefore make a record of 15 bytes: the command at
// offset 8, four data bytes at 9 to 12, and two trailing bytes.
constexpr firmware_image::RecordLayout kRecordLayout{6, true, 10, 1};
// Six leading bytes plus the two length bytes; this must move together with the length offset in
// kRecordLayout.
constexpr unsigned long kCommandAt = 8;
constexpr unsigned char kSwitchToFastLine[] = {0x00, 0x60, 0x11, 0x52, 0x00};

// Sends a line set on the text transport and maps its status word.
template <class Set>
COSAPI_RET textExchange(BaseAPIEx_SerialKXD& transport, void* dev, const _cosDeviceContext* ctx,
                        const unsigned char* data, unsigned long length) {
    Set reply;
    // A failed exchange is returned as it is; the status word in reply is looked at only after a
    // successful one.
    const COSAPI_RET ret =
        wbf_module::exchangeSetOn(transport, nullptr, dev, ctx, data, length, &reply);
    return ret != cosret::OK ? ret : RecvParser_SKF::receiveData2COSRet(reply.m_sw);
}

}  // namespace

DevAPI_SerialG742Loader::DevAPI_SerialG742Loader(BaseAPIEx_SerialKXD* transport)
    : SerialLoaderDevAPI(transport, devinfo::COS_VERSION) {}

COSAPI_RET DevAPI_SerialG742Loader::getDeviceInfo(void* dev, const _cosDeviceContext* ctx,
                                                  unsigned int flags, _COSAPI_DevInfo* info) {
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    if (info == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    if ((flags & ~devinfo::COS_VERSION) != 0) {
        return cosret::NOT_SUPPORTED;
    }
    CmdSet_SModule reply;
    // The same size is asked for here and copied below, so the copy stays within what the query
    // was told to expect. On failure info is left unchanged.
    const COSAPI_RET ret = loaderQuery(m_module, dev, ctx, kVersionFunction, kVersionSize, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    std::memcpy(info->pbCOSVersion, reply.m_inData.get(), kVersionSize);
    return cosret::OK;
}

COSAPI_RET DevAPI_SerialG742Loader::recordsHeld(void* dev, const _cosDeviceContext* ctx,
                                                unsigned long& held) {
    CmdSet_SModule reply;
    const COSAPI_RET ret = loaderQuery(m_module, dev, ctx, kStateFunction, kStateSize, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // The count is in the first two of the four state bytes, high byte first: 01 2C means 300
    // records. The caller's value changes only on success.
    held = static_cast<unsigned long>(reply.m_inData[0]) << 8 | reply.m_inData[1];
    return cosret::OK;
}

COSAPI_RET DevAPI_SerialG742Loader::updateFPModuleCOS(void* dev, const _cosDeviceContext* ctx,
                                                      const unsigned char* image,
                                                      unsigned long length,
                                                      COSAPI_ProgressCallback progress,
                                                      void* user) {
    if (!m_parser) {
        return cosret::RECVPARSER_INVALID;
    }
    std::vector<unsigned long> starts;
    // The image is read before the loader is asked for its state, so a malformed image fails
    // without any exchange.
    COSAPI_RET ret = firmware_image::readRecords(image, length, kRecordLayout, starts);
    unsigned long held = 0;
    if (ret != cosret::OK || (ret = recordsHeld(dev, ctx, held)) != cosret::OK) {
        return ret;
    }
    // The loader reports a bare count, so the records it holds are taken to be the first ones of
    // this image. The minimum keeps the erase below within the list: if the loader reports 12 and
    // the image has 10, all 10 are skipped and nothing is left to send.
    const size_t skipped = std::min<size_t>(held, starts.size());
    for (size_t i = 0; i < skipped; ++i) {
        // Skipped records are reported too, so progress runs through the whole image and does not
        // start at the first record sent.
        wbf_module::reportProgress(progress, user, wbf_module::percentOf(starts[i], length));
    }
    // From here on index 0 is the first record the loader lacks. With 3 of 10 records held, the
    // callback's i = 0 is the image's fourth record. The offsets still count from the start of the
    // image, which is why the full length is passed on.
    starts.erase(starts.begin(), starts.begin() + static_cast<long>(skipped));
    return wbf_module::sendInTurn(starts, length, progress, user, [&](size_t i) {
        const unsigned char* record = image + starts[i];
        // n counts the command byte as well, so the data is n - 1 bytes long; n = 1 is a command
        // alone.
        const unsigned long n = firmware_image::recordLength(record, kRecordLayout);
        CmdSet_SModule reply;
        // A command without data goes without a data pointer.
        const unsigned char* data = n > 1 ? record + kCommandAt + 1 : nullptr;
        return loaderModuleCommand(m_module, dev, ctx, record[kCommandAt], data, n - 1, reply);
    });
}

COSAPI_RET DevAPI_SerialG742Loader::downloadCOS(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list args;
    va_start(args, ctx);
    // The arguments must be read in the order file, length, progress, user value, and before
    // va_end; the values held in file are then passed on as ordinary parameters.
    const wbf_module::FirmwareArgs file(&args);
    va_end(args);
    return downloadCOSFile(dev, ctx, file.image, file.length, file.progress, file.user);
}

COSAPI_RET DevAPI_SerialG742Loader::downloadCOSFile(void* dev, const _cosDeviceContext* ctx,
                                                    const unsigned char* file, unsigned long length,
                                                    COSAPI_ProgressCallback progress, void* user) {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    std::vector<firmware_image::CommandLine> lines;
    // All lines are read before the first one is sent, so a file that cannot be read leaves the
    // loader untouched.
    const COSAPI_RET ret = firmware_image::readCommandLines(file, length, lines);
    if (ret != cosret::OK) {
        return ret;
    }
    // sendInTurn wants plain offsets for its progress. This list runs parallel to lines, entry for
    // entry, so the index it hands back also finds the text to send.
    std::vector<unsigned long> offsets;
    for (const firmware_image::CommandLine& line : lines) {
        offsets.push_back(line.offset);
    }
    return wbf_module::sendInTurn(offsets, length, progress, user, [&](size_t i) {
        return textExchange<CmdSet_KXDTextCmd>(*m_transport, dev, ctx, file + lines[i].textAt,
                                               lines[i].textLength);
    });
}

COSAPI_RET DevAPI_SerialG742Loader::switchSerialParameter(void* dev, const _cosDeviceContext* ctx,
                                                          unsigned int baud, unsigned char,
                                                          unsigned char, unsigned char,
                                                          unsigned char) {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // The command below is a fixed byte sequence with no place for a rate, so only the one
    // matching rate can be accepted.
    if (baud != kBaudRate) {
        return cosret::ARGUMENTBAD;
    }
    return textExchange<CmdSet_KXDBinCmd>(*m_transport, dev, ctx, kSwitchToFastLine,
                                          sizeof(kSwitchToFastLine));
}

COSAPI_RET DevAPI_SerialG742Loader::sendCommand(void* dev, const _cosDeviceContext* ctx, ...) {
    va_list list;
    va_start(list, ctx);
    const wbf_module::PassArgs args(list);
    va_end(list);
    return wbf_module::passThroughOn<CmdSet_BinStream>(m_transport, nullptr, dev, ctx, args);
}
