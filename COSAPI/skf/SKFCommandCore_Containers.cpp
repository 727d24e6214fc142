/*
 * Runs the container and certificate commands of an application on the key. An operation calls
 * guard, checks what arguments it must, packs the handles and any name or certificate into one
 * data block and sends it through command; where an answer is expected, a reader then turns the
 * reply data into the caller's outputs. The first failure decides the result, so a missing
 * transport is reported ahead of a bad argument, and no later step sends or reads anything.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFContainerCommands.h"

COSAPI_RET SKFCommandCore::createContainer(void* dev, Ctx ctx, unsigned short app, Bytes name,
                                           Length length, unsigned short* container) {
    return containerHandle(dev, ctx, skf::INS_CREATE_CONTAINER, app, name, length, container);
}

COSAPI_RET SKFCommandCore::openContainer(void* dev, Ctx ctx, unsigned short app, Bytes name,
                                         Length length, unsigned short* container) {
    return containerHandle(dev, ctx, skf::INS_OPEN_CONTAINER, app, name, length, container);
}

// Creating and opening differ only in the instruction byte, so both share these checks and this
// reply format. A bad name or a null container pointer ends in ARGUMENTBAD before anything reaches
// the key.
COSAPI_RET SKFCommandCore::containerHandle(void* dev, Ctx ctx, unsigned char ins,
                                           unsigned short app, Bytes name, Length length,
                                           unsigned short* container) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (!skf::isContainerName(name, length) || container == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        // The name follows the handle with no length of its own: handle 0x0102 and name "AB" give
        // 01 02 41 42, so the command's data length alone marks where the name ends.
        const skf::Bytes data = skf::applicationData(app, name, length);
        ret = command(dev, ctx, skf::containerHandleRequest(ins, data), &reply);
    }
    // The reply is parsed only after success, so a failed command leaves the caller's handle as it
    // was.
    return ret != cosret::OK ? ret : skf::readContainerHandle(reply.data, container);
}

COSAPI_RET SKFCommandCore::closeContainer(void* dev, Ctx ctx, unsigned short app,
                                          unsigned short container) {
    const COSAPI_RET ret = guard();
    // Built even when guard has failed, which costs only the handle bytes; the result test below
    // keeps them from being sent.
    const skf::Bytes data = skf::containerData(app, container);
    return ret != cosret::OK ? ret : command(dev, ctx, skf::closeContainerRequest(data), nullptr);
}

COSAPI_RET SKFCommandCore::enumContainer(void* dev, Ctx ctx, unsigned short app, Buffer list,
                                         Length* length) {
    COSAPI_RET ret = guard();
    // Only the length pointer is required here; a null list goes on to readContainerList, after
    // the command has run.
    if (ret == cosret::OK && length == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        const skf::Bytes data = skf::applicationData(app);
        ret = command(dev, ctx, skf::enumContainerRequest(data), &reply);
    }
    return ret != cosret::OK ? ret : skf::readContainerList(reply.data, list, length);
}

COSAPI_RET SKFCommandCore::deleteContainer(void* dev, Ctx ctx, unsigned short app, Bytes name,
                                           Length length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && !skf::isContainerName(name, length)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const skf::Bytes data = skf::applicationData(app, name, length);
    // No reply buffer is passed, as the mapped status word is the whole answer.
    return command(dev, ctx, skf::deleteContainerRequest(data), nullptr);
}

COSAPI_RET SKFCommandCore::getContainerInfo(void* dev, Ctx ctx, unsigned short app, Bytes name,
                                            Length length, _COSAPI_SKF_ContainerInfo* info) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (!skf::isContainerName(name, length) || info == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        const skf::Bytes data = skf::applicationData(app, name, length);
        ret = command(dev, ctx, skf::containerInfoRequest(data), &reply);
    }
    return ret != cosret::OK ? ret : skf::readContainerInfo(reply.data, info);
}

COSAPI_RET SKFCommandCore::importCertificate(void* dev, Ctx ctx, unsigned short app,
                                             unsigned short container, unsigned char kind,
                                             Bytes cert, Length length) {
    COSAPI_RET ret = guard();
    // Tested ahead of the size limit, so a null certificate with a huge length answers
    // ARGUMENTBAD, not DATA_LEN_ERROR.
    if (ret == cosret::OK && (length == 0 || cert == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    // Refused before the copy: the command's Lc could not hold it anyway.
    if (ret == cosret::OK && length > skf::kMaxFieldLength - skf::kCertHeaderLength) {
        // The header is taken off the constant and not added to the length, because a sum with a
        // length near the type's maximum could wrap and pass.
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const skf::Bytes data = skf::certificateImportData(app, container, kind, cert, length);
    return command(dev, ctx, skf::importCertificateRequest(data), nullptr);
}

COSAPI_RET SKFCommandCore::exportCertificate(void* dev, Ctx ctx, unsigned short app,
                                             unsigned short container, unsigned char kind,
                                             Buffer cert, Length* length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && length == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        const skf::Bytes data = skf::containerData(app, container);
        // The kind goes to the request builder beside the two handles, whereas importCertificate
        // packs it into the data block.
        ret = command(dev, ctx, skf::exportCertificateRequest(kind, data), &reply);
    }
    return ret != cosret::OK ? ret : skf::readCertificate(reply.data, cert, length);
}
