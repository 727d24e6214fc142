#ifndef COSAPI_SKF_SKFCONTAINERCOMMANDS_H
#define COSAPI_SKF_SKFCONTAINERCOMMANDS_H

#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SKFRecords.h"

// Requests and reply readers of the smart keys' container and certificate commands.
// Handles travel big-endian in the data, the application's first; the requests borrow
// the data they are given until the exchange is over.
namespace skf {

enum ContainerIns : unsigned char {
    INS_CREATE_CONTAINER = 0x40,
    INS_OPEN_CONTAINER = 0x42,
    INS_CLOSE_CONTAINER = 0x44,
    INS_ENUM_CONTAINER = 0x46,
    INS_DELETE_CONTAINER = 0x48,
    INS_CONTAINER_INFO = 0x4A,
    INS_IMPORT_CERT = 0x4C,
    INS_EXPORT_CERT = 0x4E,
};

constexpr unsigned long kMaxContainerName = 64;
constexpr unsigned long kContainerHandleLength = 2;
// Handles, kind and length before the certificate.
constexpr unsigned long kCertHeaderLength = 9;
constexpr unsigned long kCertPrefixLength = 4;

// 1 to 64 bytes, present.
bool isContainerName(const unsigned char* name, unsigned long length);

// Handles, kind, the low 32 bits of the length big-endian, the certificate.
Bytes certificateImportData(unsigned short app, unsigned short container, unsigned char kind,
                            const unsigned char* cert, unsigned long length);

// Creating or opening a container: a command whose reply is the container handle.
KeyApdu containerHandleRequest(unsigned char ins, const Bytes& data);
KeyApdu closeContainerRequest(const Bytes& data);
KeyApdu enumContainerRequest(const Bytes& data);
KeyApdu deleteContainerRequest(const Bytes& data);
KeyApdu containerInfoRequest(const Bytes& data);
KeyApdu importCertificateRequest(const Bytes& data);
// The kind goes as P1.
KeyApdu exportCertificateRequest(unsigned char kind, const Bytes& data);

// At least 2 reply bytes, the first two the handle; else RECEIVE_DATA_INVALID.
COSAPI_RET readContainerHandle(const Bytes& reply, unsigned short* handle);
// At least 11 reply bytes; else RECEIVE_DATA_INVALID with the record unwritten.
COSAPI_RET readContainerInfo(const Bytes& reply, _COSAPI_SKF_ContainerInfo* info);
// The list as it came; an empty one is RECEIVE_DATA_INVALID. Null `out` asks the length.
COSAPI_RET readContainerList(const Bytes& reply, unsigned char* out, unsigned long* length);
// A 4-byte length, then that many certificate bytes (more are ignored). A reply too
// short for either: RECEIVE_DATA_INVALID. Null `out` asks the length.
COSAPI_RET readCertificate(const Bytes& reply, unsigned char* out, unsigned long* length);

}  // namespace skf

#endif
