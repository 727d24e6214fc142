/*
 * Lays out the records and commands for applications and files on the smart keys and decodes the
 * replies. The record and chunk functions produce the data first, and the request functions then
 * wrap it, so that data must outlive the request. File transfers go chunk by chunk: the caller
 * advances the offset, builds one command per chunk and, for reads, checks each reply with
 * readFileChunk. Numbers are written and read big-endian.
 */
#include "COSAPI/skf/SKFFileCommands.h"

#include <cstring>

namespace skf {

namespace {

KeyApdu onApplication(KeyApdu apdu, unsigned short app) {
    // Replaces the P2 of 0 that the builders pass in. Handle 0x0102 goes as P1 0x01 and P2 0x02.
    apdu.p1 = static_cast<unsigned char>(app >> 8);
    apdu.p2 = static_cast<unsigned char>(app & 0xFF);
    return apdu;
}

uint16_t low16(unsigned long value) {
    // Values above 0xFFFF lose their high bits here: 0x10000 becomes 0. Offsets must therefore be
    // kept below kFileSpan by the caller.
    return static_cast<uint16_t>(value & 0xFFFF);
}

}  // namespace

Bytes applicationRecord(const Struct_cosAPPLICATIONINFO& info) {
    Bytes record;
    // Fields go one by one, because copying the struct whole would carry its padding and the
    // host's byte order. Text fields travel at full width, whatever the length of the text in
    // them.
    protocol::appendBytes(record, info.text1, sizeof(info.text1));
    protocol::appendBE32(record, info.value1);
    protocol::appendBytes(record, info.text2, sizeof(info.text2));
    protocol::appendBE32(record, info.value2);
    protocol::appendBE32(record, info.value3);
    protocol::appendBytes(record, info.hostBytes, sizeof(info.hostBytes));
    protocol::appendBE16(record, info.value16);
    return record;
}

Bytes fileAttrRecord(const _COSAPI_SKF_FileAttr& attr) {
    Bytes record;
    protocol::appendBytes(record, attr.fileName, sizeof(attr.fileName));
    protocol::appendBE32(record, attr.fileSize);
    protocol::appendBE32(record, attr.readRights);
    protocol::appendBE32(record, attr.writeRights);
    return record;
}

KeyApdu createApplicationRequest(const Bytes& record) {
    return carry(INS_CREATE_APP, 0, record.data(), record.size());
}

KeyApdu enumApplicationRequest() {
    return expect(INS_ENUM_APP, 0, 0);
}

KeyApdu deleteApplicationRequest(const unsigned char* name, unsigned long length) {
    return carry(INS_DELETE_APP, 0, name, length);
}

KeyApdu openApplicationRequest(const unsigned char* name, unsigned long length) {
    return carryExpect(INS_OPEN_APP, 0, name, length, kAppOpenInfoLength);
}

KeyApdu closeApplicationRequest(const Bytes& handle) {
    return carry(INS_CLOSE_APP, 0, handle.data(), handle.size());
}

KeyApdu createFileRequest(unsigned short app, const Bytes& record) {
    return onApplication(carry(INS_CREATE_FILE, 0, record.data(), record.size()), app);
}

KeyApdu deleteFileRequest(unsigned short app, const unsigned char* name, unsigned long length) {
    return onApplication(carry(INS_DELETE_FILE, 0, name, length), app);
}

KeyApdu enumFilesRequest(unsigned short app) {
    return onApplication(expect(INS_ENUM_FILES, 0, 0), app);
}

KeyApdu fileInfoRequest(unsigned short app, const unsigned char* name, unsigned long length) {
    return onApplication(carryExpect(INS_FILE_INFO, 0, name, length, kFileInfoLength), app);
}

Bytes readChunkData(unsigned short app, unsigned long offset, unsigned long chunk,
                    const unsigned char* name, unsigned long nameLength) {
    // The application handle is part of the data here, not P1 and P2 as in the other file
    // commands. Handle, offset, chunk length and name length make up the 8 bytes that kMaxReadName
    // sets aside.
    Bytes data = applicationData(app);
    protocol::appendBE16(data, low16(offset));
    protocol::appendBE16(data, low16(chunk));
    protocol::appendBE16(data, low16(nameLength));
    protocol::appendBytes(data, name, nameLength);
    return data;
}

KeyApdu readChunkRequest(const Bytes& data, unsigned long size) {
    // A read of 5000 bytes asks for 5000 in each chunk's Le, even though a chunk's own length is
    // in its data. A read of 65536 bytes gives Le 0.
    return carryExpect(INS_READ_FILE, 0, data.data(), data.size(), low16(size));
}

Bytes writeChunkData(unsigned short app, unsigned long offset, const unsigned char* name,
                     unsigned long nameLength, const unsigned char* chunk, unsigned long length) {
    Bytes data = applicationData(app);
    protocol::appendBE16(data, low16(offset));
    protocol::appendBE16(data, low16(nameLength));
    protocol::appendBytes(data, name, nameLength);
    // The chunk length stands behind the name, unlike in a read, where it comes before the name
    // length. With a full kWritePayload of 4086 name and data bytes the command data come to 4094.
    protocol::appendBE16(data, low16(length));
    protocol::appendBytes(data, chunk, length);
    return data;
}

KeyApdu writeChunkRequest(const Bytes& data) {
    return carry(INS_WRITE_FILE, 0, data.data(), data.size());
}

COSAPI_RET readAppOpenInfo(const Bytes& reply, _COSAPI_SKF_AppOpenInfo* info) {
    if (reply.size() != kAppOpenInfoLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    // The offsets add up to the 10 bytes just checked: 4 for field32, one for each byte, two for
    // each word.
    info->field32 = protocol::readBE32(reply.data());
    info->byte1 = reply[4];
    info->byte2 = reply[5];
    info->word1 = protocol::readBE16(reply.data() + 6);
    info->word2 = protocol::readBE16(reply.data() + 8);
    return cosret::OK;
}

COSAPI_RET readFileInfo(const Bytes& reply, _COSAPI_SKF_FileInfo* info) {
    if (reply.size() != kFileInfoLength) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    for (size_t i = 0; i < 3; ++i) {
        info->values[i] = protocol::readBE32(reply.data() + 4 * i);
    }
    return cosret::OK;
}

COSAPI_RET readNameList(const Bytes& reply, unsigned char* out, unsigned long* length) {
    if (!reply.empty()) {
        return protocol::copyOut(reply, out, length);
    }
    // The braces matter: Bytes{0} holds one zero byte, while Bytes(0) would be empty.
    return protocol::copyOut(Bytes{0}, out, length);
}

COSAPI_RET readFileChunk(const Bytes& reply, unsigned long length, unsigned char* out) {
    // A longer reply would overrun `out` and a shorter one would leave a gap in the file data, so
    // both are refused.
    if (reply.size() != length) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::memcpy(out, reply.data(), length);
    return cosret::OK;
}

}  // namespace skf
