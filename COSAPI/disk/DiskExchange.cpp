/*
 * Turns the disk classes' requests into calls on a transport and its answers into return codes.
 * There are two kinds of traffic: raw sectors, addressed by a CDB and passed on without a status
 * check, and framed commands, whose reply carries a status that is translated. A framed command
 * goes out and is answered in one call through command, or is split into post and a later collect.
 * The crypt record is handed through to the transport unchanged. The free functions build sector
 * ranges and copy replies into fixed fields, checking sizes before they copy reply data.
 */
#include "COSAPI/disk/DiskExchange.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "COSAPI/DeviceObjectsCheck.h"

namespace disk_cdb {
// Serves both opening and closing the channel; the direction is in the first two data bytes, which
// switchChannel sets.
const unsigned char kChannel[kSize] = {0x3B, 0x03, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00,
                                       0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x4F, 0x00};
}  // namespace disk_cdb

namespace {

// The Vexo transports read one sector unless told a length.
void setReadLength(ProtocalParam_Vexo& param, unsigned long length) {
    // Both members must agree: without m_useLength the length would not count, so 0 clears the two
    // together.
    param.m_useLength = length != 0 ? 1 : 0;
    param.m_length = length;
}

// The secure-disk transport has no default: it is always told.
void setReadLength(ProtocalParam_SafeDisk& param, unsigned long length) {
    param.m_length = length != 0
                         ? length
                         : DiskExchange<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>::kSectorSize;
}

// Hands over the pointer, not a copy, so the CDB must stay alive until the transport call returns.
// The buffer must hold disk_cdb::kSize bytes, since that length is set whatever the command.
template <class Param>
void cdbParam(Param& param, const unsigned char* cdb, bool raw) {
    param.m_raw = raw ? 1 : 0;
    param.m_cdb = cdb;
    param.m_cdbLength = disk_cdb::kSize;
}

// One read under `cdb` into `reply`: a bare sector as received when `raw`, else a
// framed answer.
template <class Param, class Transport>
COSAPI_RET readUnder(Transport* transport, void* dev, const _cosDeviceContext* ctx,
                     const CmdCryptParam* crypt, const CmdControlParam* control,
                     const unsigned char* cdb, bool raw, unsigned long readLength,
                     CmdSet_Merrow& reply) {
    if (transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    // Clears the previous answer first, so that a reply object used again cannot show old bytes as
    // new ones.
    COSAPI_RET ret = reply.resetInData();
    if (ret != cosret::OK) {
        return ret;
    }
    Param param;
    cdbParam(param, cdb, raw);
    setReadLength(param, readLength);
    // An OK from here covers the transfer only. For a framed answer the caller still has to
    // translate the status, as collect does.
    return transport->sendInput(dev, ctx, crypt, control, &param, &reply);
}

}  // namespace

namespace disk_range {

// Layout: the head in bytes 0 to 2, the start sector in 3 to 6, the count in 7 to 10, both lowest
// byte first, and zeros after that. Sector 0x12345 with count 2 gives 45 23 01 00 and 02 00 00 00.
COSAPI_RET cdb(const unsigned char (&head)[3], unsigned long long sector, unsigned long count,
               unsigned char (&out)[disk_cdb::kSize]) {
    constexpr unsigned long long kLimit = 0xFFFFFFFFull;
    // Each number has four bytes in the CDB, so a larger one would lose its high part and address
    // the wrong sector. On refusal out is not touched.
    if (sector > kLimit || count > kLimit) {
        return cosret::ARGUMENTBAD;
    }
    std::fill(out, out + disk_cdb::kSize, 0x00);
    std::copy(head, head + 3, out);
    for (size_t i = 0; i < 4; ++i) {
        out[3 + i] = static_cast<unsigned char>(sector >> (8 * i));
        out[7 + i] = static_cast<unsigned char>(count >> (8 * i));
    }
    return cosret::OK;
}

// Rounds up: 0 gives 0, 512 gives 1, 513 gives 2. Dividing first avoids the overflow that adding
// 511 to a length near the maximum would cause.
unsigned long sectorsFor(unsigned long length) {
    return length / 512 + (length % 512 != 0 ? 1 : 0);
}

}  // namespace disk_range

COSAPI_RET storeDiskMask(unsigned int* mask, unsigned int value) {
    if (mask == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *mask = value;
    return cosret::OK;
}

// An answer that is too long is refused whole, before the field is changed, rather than cut. A
// shorter one is padded: 20 bytes in a 32-byte field leave 12 zeros.
COSAPI_RET copyDiskReply(const CmdSet_Merrow& reply, unsigned char* field, unsigned long fieldSize,
                         unsigned long limit) {
    if (reply.m_inDataLen > limit || reply.m_inDataLen > fieldSize) {
        return cosret::BUFFER_TOO_SMALL;
    }
    std::fill(field, field + fieldSize, 0x00);
    std::copy(reply.m_inData.get(), reply.m_inData.get() + reply.m_inDataLen, field);
    return cosret::OK;
}

// The field is cleared before the checks, so after an error it holds zeros and not an older serial
// number.
COSAPI_RET copyDiskSerial(const unsigned char* data, unsigned long length,
                          unsigned char (&field)[32]) {
    std::fill(std::begin(field), std::end(field), 0x00);
    if (length < 1) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    const unsigned long n = data[0];
    // At most 31 bytes are accepted, which leaves at least one zero behind the serial number in
    // the 32-byte field.
    if (n >= sizeof(field)) {
        return cosret::BUFFER_TOO_SMALL;
    }
    // The length byte itself counts: a serial number of 5 needs 6 received bytes. Without this
    // test a wrong length byte would read past the reply.
    if (n + 1 > length) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    std::copy(data + 1, data + 1 + n, field);
    return cosret::OK;
}

// With parser false, a missing m_recvParser is not held against the object.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::check(bool parser) const {
    return cosret::checkObjects(m_transport, !parser || m_recvParser != nullptr);
}

// The objects are checked first, so a missing transport is reported even when the argument is null
// as well.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::checkArgument(const void* argument) const {
    const COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    return argument == nullptr ? cosret::ARGUMENTBAD : cosret::OK;
}

// Points into the transport, so it is valid only as long as the transport is, and later changes to
// that record show through it.
template <class Transport, class Param>
const CmdCryptParam* DiskExchange<Transport, Param>::transportChannel() const {
    return m_transport != nullptr ? &m_transport->m_cryptParam : nullptr;
}

// Failures come from two levels: an error of composing or sending is returned as it is, and only
// after a successful transfer is the status in the reply translated. The reply must not be read
// for a status if the transfer failed.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::command(void* dev, const _cosDeviceContext* ctx,
                                                   const CmdCryptParam* crypt,
                                                   const CmdControlParam* control,
                                                   unsigned char cmd, const unsigned char* data,
                                                   unsigned long length,
                                                   CmdSet_Merrow& reply) const {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_Merrow request;
    COSAPI_RET ret = request.compose(cmd, data, length);
    if (ret == cosret::OK) {
        ret = reply.resetInData();
    }
    if (ret != cosret::OK) {
        return ret;
    }
    Param param;
    ret = m_transport->sendCommand(dev, ctx, crypt, control, &param, &request, &reply);
    if (ret != cosret::OK) {
        return ret;
    }
    return RecvParser_Merrow::receiveData2COSRet(reply.m_cmd, reply.m_status);
}

template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::query(void* dev, const _cosDeviceContext* ctx,
                                                 const CmdCryptParam* crypt, unsigned char cmd,
                                                 CmdSet_Merrow& reply) const {
    CmdControlParam control;
    return command(dev, ctx, crypt, &control, cmd, nullptr, 0, reply);
}

// Sends one full sector whatever the length: shorter data is padded with zeros, longer data is cut
// at the sector size, and null data sends zeros only. Callers that must not lose bytes have to
// check the length first.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::writeSector(void* dev, const _cosDeviceContext* ctx,
                                                       const CmdCryptParam* crypt,
                                                       const unsigned char* cdb,
                                                       const unsigned char* data,
                                                       unsigned long length) const {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    std::vector<unsigned char> sector(kSectorSize, 0x00);
    if (data != nullptr) {
        std::copy(data, data + std::min(length, kSectorSize), sector.begin());
    }
    return writeSectors(dev, ctx, crypt, cdb, sector.data(), kSectorSize);
}

// Pads the data to whole sectors, so 700 bytes go out as 1024. The count in the CDB is the
// caller's business and must match sectorsFor(length), because it is not compared here.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::writeSectors(void* dev, const _cosDeviceContext* ctx,
                                                        const CmdCryptParam* crypt,
                                                        const unsigned char* cdb,
                                                        const unsigned char* data,
                                                        unsigned long length) const {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    const unsigned long count = disk_range::sectorsFor(length);
    // Tested before the buffer is allocated, so an oversized length costs no memory.
    if (count > disk_range::kMaxWriteSectors) {
        return cosret::BUFFER_TOO_SMALL;
    }
    std::vector<unsigned char> sectors(count * kSectorSize, 0x00);
    if (data != nullptr) {
        std::copy(data, data + length, sectors.begin());
    }
    CmdSet_Merrow request;
    COSAPI_RET ret = request.compose(0x00, sectors.data(), sectors.size());
    if (ret != cosret::OK) {
        return ret;
    }
    Param param;
    cdbParam(param, cdb, true);
    // Nothing is read back, so OK means that the transport accepted the write, not that a status
    // from the disk was examined.
    return m_transport->sendOutput(dev, ctx, crypt, nullptr, &param, &request);
}

// Returns the bytes as received, possibly fewer than asked for; callers must compare m_inDataLen
// with what they need.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::readSector(void* dev, const _cosDeviceContext* ctx,
                                                      const CmdCryptParam* crypt,
                                                      const unsigned char* cdb,
                                                      unsigned long readLength,
                                                      CmdSet_Merrow& reply) const {
    return readUnder<Param>(m_transport, dev, ctx, crypt, nullptr, cdb, true, readLength, reply);
}

// Opening writes AA 55 and closing 55 AA, followed by zeros. The flag changes only after a
// successful write, so it keeps its last confirmed state on an error.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::switchChannel(void* dev, const _cosDeviceContext* ctx,
                                                         const CmdCryptParam* crypt, bool open,
                                                         bool& connected) const {
    COSAPI_RET ret = check();
    if (ret != cosret::OK) {
        return ret;
    }
    const unsigned char lead[2] = {static_cast<unsigned char>(open ? 0xAA : 0x55),
                                   static_cast<unsigned char>(open ? 0x55 : 0xAA)};
    ret = writeSector(dev, ctx, crypt, disk_cdb::kChannel, lead, sizeof(lead));
    if (ret == cosret::OK) {
        connected = open;
    }
    return ret;
}

// Sends a framed command and returns without fetching its answer; collect reads that in a separate
// call. The false passed to cdbParam marks the data as framed, unlike in writeSectors.
template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::post(void* dev, const _cosDeviceContext* ctx,
                                                const CmdCryptParam* crypt,
                                                const unsigned char* cdb, unsigned char cmd,
                                                const unsigned char* data,
                                                unsigned long length) const {
    if (m_transport == nullptr) {
        return cosret::BASEAPI_INVALID;
    }
    CmdSet_Merrow request;
    COSAPI_RET ret = request.compose(cmd, data, length);
    if (ret != cosret::OK) {
        return ret;
    }
    Param param;
    cdbParam(param, cdb, false);
    CmdControlParam control;
    return m_transport->sendOutput(dev, ctx, crypt, &control, &param, &request);
}

template <class Transport, class Param>
COSAPI_RET DiskExchange<Transport, Param>::collect(void* dev, const _cosDeviceContext* ctx,
                                                   const CmdCryptParam* crypt,
                                                   const unsigned char* cdb,
                                                   CmdSet_Merrow& reply) const {
    CmdControlParam once;
    // Repeating while the disk is idle is switched off for this read, which leaves any waiting and
    // retrying to the caller.
    once.m_repeatWhileIdle = false;
    const COSAPI_RET ret =
        readUnder<Param>(m_transport, dev, ctx, crypt, &once, cdb, false, 0, reply);
    if (ret != cosret::OK) {
        return ret;
    }
    // Reached only after a successful read, since m_cmd and m_status mean something only for an
    // answer that arrived.
    return RecvParser_Merrow::receiveData2COSRet(reply.m_cmd, reply.m_status);
}

// Member definitions live in this file, so each transport and parameter pair in use must be
// instantiated here.
template class DiskExchange<BaseAPIEx_Vexo, ProtocalParam_Vexo>;
template class DiskExchange<BaseAPIEx_VexoTR, ProtocalParam_Vexo>;
template class DiskExchange<BaseAPIEx_SafeDisk, ProtocalParam_SafeDisk>;
