#ifndef COSAPI_SKF_SKFFILECOMMANDS_H
#define COSAPI_SKF_SKFFILECOMMANDS_H

#include "COSAPI/skf/SKFApdu.h"
#include "COSAPI/skf/SKFRecords.h"

// Requests and reply readers of the smart keys' application and file commands. The
// requests borrow the data they are given until the exchange is over; the file
// commands carry the application handle as P1 (high byte) and P2 (low byte).
namespace skf {

enum FileIns : unsigned char {
    INS_CREATE_APP = 0x20,
    INS_ENUM_APP = 0x22,
    INS_DELETE_APP = 0x24,
    INS_OPEN_APP = 0x26,
    INS_CLOSE_APP = 0x28,
    INS_CREATE_FILE = 0x30,
    INS_DELETE_FILE = 0x32,
    INS_ENUM_FILES = 0x34,
    INS_FILE_INFO = 0x36,
    INS_READ_FILE = 0x38,
    INS_WRITE_FILE = 0x3A,
};

// Offsets travel in a 16-bit field: a transfer must end within the first 64 KiB.
constexpr unsigned long kFileSpan = 0x10000;
constexpr unsigned long kReadChunk = 4096;
// The longest name a read command carries whole beside its 8 bytes of fields.
constexpr unsigned long kMaxReadName = kMaxFieldLength - 8;
// Name and data bytes of one write command.
constexpr unsigned long kWritePayload = 4086;

Bytes applicationRecord(const Struct_cosAPPLICATIONINFO& info);
Bytes fileAttrRecord(const _COSAPI_SKF_FileAttr& attr);

KeyApdu createApplicationRequest(const Bytes& record);
KeyApdu enumApplicationRequest();
KeyApdu deleteApplicationRequest(const unsigned char* name, unsigned long length);
KeyApdu openApplicationRequest(const unsigned char* name, unsigned long length);
KeyApdu closeApplicationRequest(const Bytes& handle);
KeyApdu createFileRequest(unsigned short app, const Bytes& record);
KeyApdu deleteFileRequest(unsigned short app, const unsigned char* name, unsigned long length);
KeyApdu enumFilesRequest(unsigned short app);
KeyApdu fileInfoRequest(unsigned short app, const unsigned char* name, unsigned long length);

// One read chunk: application, offset, chunk length, name length, name; Le the low 16
// bits of the whole read's size.
Bytes readChunkData(unsigned short app, unsigned long offset, unsigned long chunk,
                    const unsigned char* name, unsigned long nameLength);
KeyApdu readChunkRequest(const Bytes& data, unsigned long size);
// One write chunk: application, offset, name length, name, chunk length, data.
Bytes writeChunkData(unsigned short app, unsigned long offset, const unsigned char* name,
                     unsigned long nameLength, const unsigned char* chunk, unsigned long length);
KeyApdu writeChunkRequest(const Bytes& data);

// Exactly 10 or 12 reply bytes, else RECEIVE_DATA_INVALID with the record unwritten.
COSAPI_RET readAppOpenInfo(const Bytes& reply, _COSAPI_SKF_AppOpenInfo* info);
COSAPI_RET readFileInfo(const Bytes& reply, _COSAPI_SKF_FileInfo* info);
// A name list to the caller; an empty list is one zero byte. A null `out` asks for the
// length; too little room: BUFFER_TOO_SMALL with *length kept.
COSAPI_RET readNameList(const Bytes& reply, unsigned char* out, unsigned long* length);
// Exactly `length` reply bytes into `out`, else RECEIVE_DATA_INVALID with nothing copied.
COSAPI_RET readFileChunk(const Bytes& reply, unsigned long length, unsigned char* out);

}  // namespace skf

#endif
