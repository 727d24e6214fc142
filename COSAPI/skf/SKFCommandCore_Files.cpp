/*
 * Carries out the application and file operations of the command core. A method asks guard()
 * whether it may go on, checks its arguments, has a builder from the skf namespace lay out the
 * request and passes that to command(). Where data comes back, a KeyReply receives it and a reader
 * such as skf::readNameList unpacks it for the caller. readFile and writeFile repeat this in
 * chunks, since one command carries a limited piece. Nothing is stored between calls here, so the
 * application handle is passed in each time.
 */
#include <algorithm>

#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFFileCommands.h"

namespace {

// A transfer of `length` bytes from `offset` whose end the 16-bit offset field can reach.
bool withinSpan(unsigned long offset, unsigned long length) {
    // Testing offset first keeps the unsigned subtraction from wrapping, which would let a huge
    // length pass. An offset equal to kFileSpan is allowed, but then only a length of 0 fits.
    return offset <= skf::kFileSpan && length <= skf::kFileSpan - offset;
}

}  // namespace

COSAPI_RET SKFCommandCore::createApplication(void* dev, Ctx ctx,
                                             const Struct_cosAPPLICATIONINFO* info) {
    COSAPI_RET ret = guard();
    // An error from guard() wins over a bad argument, so the argument test counts only while ret
    // is still OK.
    if (ret == cosret::OK && info == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    // Must return before the record is built, because info is dereferenced there and may be null.
    if (ret != cosret::OK) {
        return ret;
    }
    const skf::Bytes record = skf::applicationRecord(*info);
    return command(dev, ctx, skf::createApplicationRequest(record), nullptr);
}

COSAPI_RET SKFCommandCore::enumApplication(void* dev, Ctx ctx, Buffer list, Length* length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && length == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::enumApplicationRequest(), &reply);
    }
    // The reader runs only after a successful command, so list and length are left alone on an
    // earlier error.
    return ret != cosret::OK ? ret : skf::readNameList(reply.data, list, length);
}

COSAPI_RET SKFCommandCore::deleteApplication(void* dev, Ctx ctx, Bytes name, Length length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (length == 0 || name == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    return ret != cosret::OK
               ? ret
               : command(dev, ctx, skf::deleteApplicationRequest(name, length), nullptr);
}

COSAPI_RET SKFCommandCore::openApplication(void* dev, Ctx ctx, Bytes name, Length length,
                                           _COSAPI_SKF_AppOpenInfo* info) {
    COSAPI_RET ret = guard();
    // An empty name may go; a length without a name may not.
    if (ret == cosret::OK && (info == nullptr || protocol::isMissingData(name, length))) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::openApplicationRequest(name, length), &reply);
    }
    return ret != cosret::OK ? ret : skf::readAppOpenInfo(reply.data, info);
}

COSAPI_RET SKFCommandCore::closeApplication(void* dev, Ctx ctx, unsigned short app) {
    COSAPI_RET ret = guard();
    const skf::Bytes handle = skf::applicationData(app);
    return ret != cosret::OK ? ret
                             : command(dev, ctx, skf::closeApplicationRequest(handle), nullptr);
}

COSAPI_RET SKFCommandCore::createFile(void* dev, Ctx ctx, unsigned short app,
                                      const _COSAPI_SKF_FileAttr* attr) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && attr == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const skf::Bytes record = skf::fileAttrRecord(*attr);
    return command(dev, ctx, skf::createFileRequest(app, record), nullptr);
}

COSAPI_RET SKFCommandCore::deleteFile(void* dev, Ctx ctx, unsigned short app, Bytes name,
                                      Length length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (length == 0 || name == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    return ret != cosret::OK
               ? ret
               : command(dev, ctx, skf::deleteFileRequest(app, name, length), nullptr);
}

COSAPI_RET SKFCommandCore::enumFiles(void* dev, Ctx ctx, unsigned short app, Buffer list,
                                     Length* length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && length == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::enumFilesRequest(app), &reply);
    }
    return ret != cosret::OK ? ret : skf::readNameList(reply.data, list, length);
}

COSAPI_RET SKFCommandCore::getFileInfo(void* dev, Ctx ctx, unsigned short app, Bytes name,
                                       Length length, _COSAPI_SKF_FileInfo* info) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (length == 0 || info == nullptr || name == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::fileInfoRequest(app, name, length), &reply);
    }
    return ret != cosret::OK ? ret : skf::readFileInfo(reply.data, info);
}

COSAPI_RET SKFCommandCore::readFile(void* dev, Ctx ctx, unsigned short app, unsigned long offset,
                                    unsigned long size, Bytes name, Length nameLength, Buffer out,
                                    Length* capacity) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (capacity == nullptr || name == nullptr || nameLength == 0)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret == cosret::OK && (!withinSpan(offset, size) || nameLength > skf::kMaxReadName)) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret == cosret::OK && *capacity < size) {
        ret = cosret::BUFFER_TOO_SMALL;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Without an output buffer the requested size is reported and no read command is sent.
    if (out == nullptr) {
        *capacity = size;
        return cosret::OK;
    }
    // A size of 0 sends nothing and returns OK. For two full chunks plus one byte, done takes the
    // values 0, kReadChunk and 2 * kReadChunk, and the last pass asks for one byte. A failure ends
    // the loop, with the earlier chunks already written to out.
    for (unsigned long done = 0; ret == cosret::OK && done < size; done += skf::kReadChunk) {
        const unsigned long chunk = std::min(skf::kReadChunk, size - done);
        const skf::Bytes data = skf::readChunkData(app, offset + done, chunk, name, nameLength);
        KeyReply reply;
        ret = command(dev, ctx, skf::readChunkRequest(data, size), &reply);
        if (ret == cosret::OK) {
            ret = skf::readFileChunk(reply.data, chunk, out + done);
        }
    }
    return ret;
}

COSAPI_RET SKFCommandCore::writeFile(void* dev, Ctx ctx, unsigned short app, unsigned long offset,
                                     Bytes name, Length nameLength, Bytes data, Length dataLength) {
    COSAPI_RET ret = guard();
    // Only the low 16 bits of nameLength count in this test, so 65536 is refused as an empty name
    // just as 0 is.
    if (ret == cosret::OK &&
        (data == nullptr || name == nullptr || dataLength == 0 || (nameLength & 0xFFFF) == 0)) {
        ret = cosret::ARGUMENTBAD;
    }
    // The name shares the payload with the data, so it must leave room for at least one byte. With
    // nameLength equal to kWritePayload, cap below would be 0 and the loop would not advance.
    if (ret == cosret::OK &&
        (nameLength >= skf::kWritePayload || !withinSpan(offset, dataLength))) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned long cap = skf::kWritePayload - nameLength;
    // Each pass sends the name again with the next piece at its own offset. A dataLength of 2 *
    // cap + 1 takes three commands, the last with one byte. If one fails the loop stops, and
    // pieces already sent are not undone here.
    for (unsigned long done = 0; ret == cosret::OK && done < dataLength; done += cap) {
        const unsigned long chunk = std::min(cap, dataLength - done);
        const skf::Bytes request =
            skf::writeChunkData(app, offset + done, name, nameLength, data + done, chunk);
        ret = command(dev, ctx, skf::writeChunkRequest(request), nullptr);
    }
    return ret;
}
