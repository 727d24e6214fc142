/*
 * Builds the container and certificate requests and unpacks their replies, without talking to the
 * device itself. The request functions wrap data that the caller has laid out beforehand, some of
 * them adding the reply length to expect. The read functions test the size of a reply before they
 * use it and return RECEIVE_DATA_INVALID for one that is too short.
 */
#include "COSAPI/skf/SKFContainerCommands.h"

#include <cstring>

namespace skf {

bool isContainerName(const unsigned char* name, unsigned long length) {
    return name != nullptr && length != 0 && length <= kMaxContainerName;
}

Bytes certificateImportData(unsigned short app, unsigned short container, unsigned char kind,
                            const unsigned char* cert, unsigned long length) {
    Bytes data = containerData(app, container);
    data.push_back(kind);
    appendCounted(data, cert, length);
    return data;
}

KeyApdu containerHandleRequest(unsigned char ins, const Bytes& data) {
    return carryExpect(ins, 0, data.data(), data.size(), kContainerHandleLength);
}

KeyApdu closeContainerRequest(const Bytes& data) {
    return carry(INS_CLOSE_CONTAINER, 0, data.data(), data.size());
}

KeyApdu enumContainerRequest(const Bytes& data) {
    // No Le, yet the list comes back as reply data.
    KeyApdu apdu = carry(INS_ENUM_CONTAINER, 0, data.data(), data.size());
    apdu.readsData = true;
    return apdu;
}

KeyApdu deleteContainerRequest(const Bytes& data) {
    return carry(INS_DELETE_CONTAINER, 0, data.data(), data.size());
}

KeyApdu containerInfoRequest(const Bytes& data) {
    return carryExpect(INS_CONTAINER_INFO, 0, data.data(), data.size(), kContainerInfoLength);
}

KeyApdu importCertificateRequest(const Bytes& data) {
    return carry(INS_IMPORT_CERT, 0, data.data(), data.size());
}

KeyApdu exportCertificateRequest(unsigned char kind, const Bytes& data) {
    KeyApdu apdu = carryExpect(INS_EXPORT_CERT, 0, data.data(), data.size(), 0);
    // carryExpect is not given the certificate kind, so p1 is set on the finished request.
    apdu.p1 = kind;
    return apdu;
}

COSAPI_RET readContainerHandle(const Bytes& reply, unsigned short* handle) {
    // A longer reply is accepted and its extra bytes ignored. Bytes 12 34 give the handle 0x1234.
    if (reply.size() < kContainerHandleLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *handle = protocol::readBE16(reply.data());
    return cosret::OK;
}

COSAPI_RET readContainerInfo(const Bytes& reply, _COSAPI_SKF_ContainerInfo* info) {
    if (reply.size() < kContainerInfoLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The record is packed: one byte at 0, four at 1, four at 5, and one each at 9 and 10.
    // kContainerInfoLength must therefore be at least 11.
    info->field1 = reply[0];
    info->field2 = protocol::readBE32(reply.data() + 1);
    info->field3 = protocol::readBE32(reply.data() + 5);
    info->field4 = reply[9];
    info->field5 = reply[10];
    return cosret::OK;
}

COSAPI_RET readContainerList(const Bytes& reply, unsigned char* out, unsigned long* length) {
    // An empty reply is an error here, not an empty list.
    if (reply.empty()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return protocol::copyOut(reply, out, length);
}

COSAPI_RET readCertificate(const Bytes& reply, unsigned char* out, unsigned long* length) {
    if (reply.size() < kCertPrefixLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long cert = protocol::readBE32(reply.data());
    // The size test above keeps this subtraction from wrapping. A prefix of 00 00 01 00 promises
    // 256 bytes, and a reply with fewer after it is refused.
    if (cert > reply.size() - kCertPrefixLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // A null out asks only for the length. When the buffer is too small, *length keeps the
    // caller's value.
    if (out != nullptr && *length < cert) {
        return cosret::BUFFER_TOO_SMALL;
    }
    if (out != nullptr && cert != 0) {
        std::memcpy(out, reply.data() + kCertPrefixLength, cert);
    }
    *length = cert;
    return cosret::OK;
}

}  // namespace skf
