/*
 * Builds APDUs for key slots, symmetric keys and certificates and exchanges them with the card
 * over one CCore transport. A method checks its objects and arguments, builds a KeyApdu, runs it
 * through command, checks the reply's length where a fixed one is expected, and copies results out
 * through handOut. Long data start with an opening command of P1 0, followed by pieces under the
 * same instruction byte. The pieces carry neither the key or certificate id nor the total length,
 * so they depend on the opening sent just before them and the sequence must not be interleaved
 * with other commands.
 */
#include "COSAPI/devices/TQBNAPI_CCoreTF.h"

#include <algorithm>

#include "COSAPI/DeviceObjectsCheck.h"
#include "COSAPI/devices/CCoreApdu.h"

namespace {

constexpr unsigned char kCla = 0x80;
constexpr unsigned char kInsKeyId = 0x42;
constexpr unsigned char kInsKeyLoaded = 0x46;
constexpr unsigned char kInsGenKeyPair = 0x48;
constexpr unsigned char kInsExportPubKey = 0x4A;
constexpr unsigned char kInsMainKey = 0x4C;
constexpr unsigned char kInsWorkKey = 0x4E;
constexpr unsigned char kInsEncrypt = 0x50;
constexpr unsigned char kInsDecrypt = 0x52;
constexpr unsigned char kInsDestroy = 0x54;
constexpr unsigned char kInsWhoAmI = 0x56;
constexpr unsigned char kInsFlashId = 0x92;
constexpr unsigned char kInsWriteCert = 0x82;
constexpr unsigned char kInsReadCert = 0x84;
constexpr unsigned char kInsDeleteCert = 0x86;
constexpr unsigned char kInsFreeSpace = 0x88;

// Largest amount of data moved by one piece; it also has to fit the 2-byte count that
// readCertPieces sends.
constexpr unsigned int kPiece = 4000;
// P1 of a piece. The value 0 is taken by the opening commands, so the pieces use 1 and 2.
constexpr unsigned char kMorePieces = 1;
constexpr unsigned char kLastPiece = 2;
constexpr unsigned int kKeyIdLength = 13;
constexpr unsigned int kSymKeyLength = 16;
// The largest length that two bytes can announce. One more, 0x10000, would be cut to 0 by the cast
// to uint16_t.
constexpr unsigned int kMaxAnnounced = 0xFFFF;

// Bits of each size a key-pair algorithm makes, by size code.
constexpr unsigned int kRsaBits[] = {1024, 1152, 2048};
constexpr unsigned int kEccBits = 256;

// Appends the high half first: 0x00012345 is split into 0x0001 and 0x2345 and goes out as 00 01 23
// 45.
void appendBE32(protocol::Bytes& bytes, unsigned int value) {
    protocol::appendBE16(bytes, static_cast<uint16_t>(value >> 16));
    protocol::appendBE16(bytes, static_cast<uint16_t>(value & 0xFFFF));
}

// The output-copy rule at this interface's 32-bit lengths.
COSAPI_RET handOut(const protocol::Bytes& bytes, unsigned char* out, unsigned int* length) {
    // unsigned long is wider than unsigned int on some platforms, so the caller's pointer cannot
    // simply be cast for copyOut; a local takes the value there and back. The length pointer must
    // not be null here, and on a failed copy the caller's length keeps its value.
    unsigned long wide = *length;
    const COSAPI_RET ret = protocol::copyOut(bytes, out, &wide);
    if (ret == cosret::OK) {
        *length = static_cast<unsigned int>(wide);
    }
    return ret;
}

// A data-less command that wants only its status word.
KeyApdu bare(unsigned char ins, unsigned char p1) {
    KeyApdu apdu = KeyApdu::expect(kCla, ins, p1, false);
    apdu.form = 1;
    return apdu;
}

// The size code of a key pair, or -1 for a size the algorithm does not make.
int sizeCode(unsigned int algorithm, unsigned int bits) {
    if (algorithm == 1) {
        return bits == kEccBits ? 0 : -1;
    }
    // The position in kRsaBits is itself the code sent to the card, so 1152 gives 1 and 2048 gives
    // 2. Reordering the table or inserting a size would change the codes of the existing ones.
    const unsigned int* end = std::end(kRsaBits);
    const unsigned int* found = std::find(std::begin(kRsaBits), end, bits);
    return found == end ? -1 : static_cast<int>(found - std::begin(kRsaBits));
}

// Whether an exported key's reply length fits its type byte.
bool fitsKeyType(const protocol::Bytes& reply) {
    // The length counts the leading type byte. For type 1 that is 1 plus the modulus bytes: 1024
    // bits give 129, 1152 give 145 and 2048 give 257. For type 2 it is 1 plus the 64 bytes of a
    // 256-bit point's two coordinates. Other types pass at any length. The reply must not be
    // empty, because its first byte is read unconditionally.
    const size_t n = reply.size();
    switch (reply[0]) {
        case 1:
            return n == 129 || n == 145 || n == 257;
        case 2:
            return n == 65;
        default:
            return true;
    }
}

}  // namespace

// The transport is kept as a plain pointer and not deleted here, so it has to outlive this object;
// the parser is owned.
TQBNAPI_CCoreTF::TQBNAPI_CCoreTF(BaseAPIEx_CCore* transport)
    : m_baseAPI(transport), m_parser(new RecvParser_SKF()) {}

COSAPI_RET TQBNAPI_CCoreTF::memberCheck() const {
    return cosret::checkObjects(m_baseAPI, m_parser);
}

// A missing transport or parser is reported ahead of a bad argument. The caller's condition is
// evaluated before this call, however, so it must not dereference a pointer that it has not tested
// earlier in the same expression.
COSAPI_RET TQBNAPI_CCoreTF::argumentCheck(bool bad) const {
    const COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    return bad ? cosret::ARGUMENTBAD : cosret::OK;
}

COSAPI_RET TQBNAPI_CCoreTF::command(void* dev, const _cosDeviceContext* ctx, const KeyApdu& apdu,
                                    KeyReply* reply) {
    return ccoreCommand(m_baseAPI, dev, ctx, apdu, reply);
}

COSAPI_RET TQBNAPI_CCoreTF::readData(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                                     unsigned char p1, const void* output, KeyReply* reply) {
    // Only the pointer is tested; nothing is written through it here. Methods with both a buffer
    // and a length pass the length pointer, which lets handOut dereference it later.
    if (output == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    return command(dev, ctx, KeyApdu::expect(kCla, ins, p1, true), reply);
}

COSAPI_RET TQBNAPI_CCoreTF::getKeyID(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                                     unsigned char* out, unsigned int* length) {
    // badSlot limits the slot to 1 to 3, so the cast to the P1 byte below loses nothing.
    COSAPI_RET ret = argumentCheck(badSlot(slot));
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = readData(dev, ctx, kInsKeyId, static_cast<unsigned char>(slot), length, &reply);
    }
    return ret == cosret::OK ? handOut(reply.data, out, length) : ret;
}

COSAPI_RET TQBNAPI_CCoreTF::keyLoaded(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                                      unsigned char* out) {
    COSAPI_RET ret = argumentCheck(badSlot(slot));
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = readData(dev, ctx, kInsKeyLoaded, static_cast<unsigned char>(slot), out, &reply);
    }
    // The caller gives no buffer length, so exactly two bytes are accepted; a longer reply would
    // be copied past the two bytes that the caller has to provide.
    if (ret == cosret::OK && reply.data.size() != 2) {
        ret = cosret::IN_DATA_INVALID;
    }
    if (ret == cosret::OK) {
        std::copy(reply.data.begin(), reply.data.end(), out);
    }
    return ret;
}

COSAPI_RET TQBNAPI_CCoreTF::genKeyPair(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                                       unsigned int algorithm, unsigned int bits) {
    // The algorithm is tested first because sizeCode treats any value other than 1 as the table
    // algorithm. Algorithm 0 with 2048 bits gives code 2 and is sent as P1 1, P2 2; algorithm 1
    // with 256 bits gives code 0 and is sent as P1 2, P2 0.
    const int code = algorithm > 1 ? -1 : sizeCode(algorithm, bits);
    const COSAPI_RET ret = argumentCheck(badSlot(slot) || code < 0);
    if (ret != cosret::OK) {
        return ret;
    }
    // Here the slot travels as the single data byte, since P1 and P2 are taken by the algorithm
    // and the size code.
    const unsigned char slotByte = static_cast<unsigned char>(slot);
    KeyApdu apdu = KeyApdu::carry(kCla, kInsGenKeyPair, static_cast<unsigned char>(algorithm + 1),
                                  &slotByte, 1);
    apdu.p2 = static_cast<unsigned char>(code);
    return command(dev, ctx, apdu, nullptr);
}

COSAPI_RET TQBNAPI_CCoreTF::exportPubKey(void* dev, const _cosDeviceContext* ctx, unsigned int slot,
                                         unsigned char* out, unsigned int* length) {
    COSAPI_RET ret = argumentCheck(badSlot(slot));
    KeyReply reply;
    if (ret == cosret::OK) {
        ret =
            readData(dev, ctx, kInsExportPubKey, static_cast<unsigned char>(slot), length, &reply);
    }
    // The test for an empty reply has to come first, because fitsKeyType reads the type byte.
    if (ret == cosret::OK && (reply.data.empty() || !fitsKeyType(reply.data))) {
        ret = cosret::IN_DATA_INVALID;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The type byte is dropped, so a 129-byte reply hands the caller 128 bytes and the type itself
    // is not reported.
    return handOut(protocol::Bytes(reply.data.begin() + 1, reply.data.end()), out, length);
}

COSAPI_RET TQBNAPI_CCoreTF::importMainKey(void* dev, const _cosDeviceContext* ctx,
                                          const unsigned char* keyId, const unsigned char* blob,
                                          unsigned int blobLength, unsigned int keyLength,
                                          unsigned int p2) {
    const COSAPI_RET ret = argumentCheck(blob == nullptr || keyId == nullptr || blobLength == 0 ||
                                         keyLength != kSymKeyLength || p2 < 1 || p2 > 2);
    if (ret != cosret::OK) {
        return ret;
    }
    // Thirteen bytes are read from keyId with no length to check them against, so the caller must
    // provide that many. The data are the id, one byte holding 16, then the blob: a 128-byte blob
    // makes 142 bytes.
    protocol::Bytes data(keyId, keyId + kKeyIdLength);
    data.push_back(static_cast<unsigned char>(kSymKeyLength));
    protocol::appendBytes(data, blob, blobLength);
    KeyApdu apdu = KeyApdu::carry(kCla, kInsMainKey, 0, data.data(), data.size());
    apdu.p2 = static_cast<unsigned char>(p2);
    return command(dev, ctx, apdu, nullptr);
}

COSAPI_RET TQBNAPI_CCoreTF::importWorkKey(void* dev, const _cosDeviceContext* ctx,
                                          const unsigned char* keyId, const unsigned char* key,
                                          unsigned int keyLength, unsigned int secondLength,
                                          unsigned int p2, unsigned char byteA,
                                          unsigned char byteB) {
    // secondLength is only compared with 16 and is not sent.
    const COSAPI_RET ret =
        argumentCheck(keyLength != kSymKeyLength || key == nullptr || keyId == nullptr ||
                      secondLength != kSymKeyLength || p2 < 1 || p2 > 2);
    if (ret != cosret::OK) {
        return ret;
    }
    // The layout is fixed at 31 bytes: 13 of id, 16 of key, then byteA and byteB. Unlike
    // importMainKey, no length byte precedes the key.
    protocol::Bytes data(keyId, keyId + kKeyIdLength);
    protocol::appendBytes(data, key, kSymKeyLength);
    data.push_back(byteA);
    data.push_back(byteB);
    KeyApdu apdu = KeyApdu::carry(kCla, kInsWorkKey, 0, data.data(), data.size());
    apdu.p2 = static_cast<unsigned char>(p2);
    return command(dev, ctx, apdu, nullptr);
}

COSAPI_RET TQBNAPI_CCoreTF::sendPieces(void* dev, const _cosDeviceContext* ctx, unsigned char ins,
                                       const unsigned char* data, unsigned int length,
                                       protocol::Bytes* collected) {
    // For 9000 bytes the loop sends 4000 and 4000 with P1 1, then 1000 with P1 2. A length of 0
    // would still send one empty last piece; both callers refuse it beforehand.
    unsigned int remaining = length;
    while (true) {
        // With "less than or equal", 8000 bytes end in a full piece marked last instead of being
        // followed by an empty one.
        const bool last = remaining <= kPiece;
        const unsigned int piece = last ? remaining : kPiece;
        KeyReply reply;
        const COSAPI_RET ret = command(dev, ctx,
                                       KeyApdu::carry(kCla, ins, last ? kLastPiece : kMorePieces,
                                                      data + (length - remaining), piece),
                                       &reply);
        if (ret != cosret::OK) {
            return ret;
        }
        // Replies are joined in sending order. A later failure leaves the earlier ones in
        // `collected`, so the caller must use it only when OK is returned.
        if (collected != nullptr) {
            collected->insert(collected->end(), reply.data.begin(), reply.data.end());
        }
        remaining -= piece;
        if (last) {
            return cosret::OK;
        }
    }
}

COSAPI_RET TQBNAPI_CCoreTF::workKeyCipher(void* dev, const _cosDeviceContext* ctx,
                                          unsigned char ins, const unsigned char* data,
                                          unsigned int dataLength, const unsigned char* keyId,
                                          unsigned char* out, unsigned int* length) {
    COSAPI_RET ret = argumentCheck(dataLength == 0 || dataLength > kMaxAnnounced ||
                                   data == nullptr || keyId == nullptr || length == nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    // The opening is 15 bytes, the 13-byte key id and the big-endian data length, and only it
    // names the key. If the card refuses it, no data are sent.
    protocol::Bytes opening(keyId, keyId + kKeyIdLength);
    protocol::appendBE16(opening, static_cast<uint16_t>(dataLength));
    ret = command(dev, ctx, KeyApdu::carry(kCla, ins, 0, opening.data(), opening.size()), nullptr);
    protocol::Bytes result;
    if (ret == cosret::OK) {
        ret = sendPieces(dev, ctx, ins, data, dataLength, &result);
    }
    return ret == cosret::OK ? handOut(result, out, length) : ret;
}

COSAPI_RET TQBNAPI_CCoreTF::encryptWithWorkKey(void* dev, const _cosDeviceContext* ctx,
                                               const unsigned char* data, unsigned int dataLength,
                                               const unsigned char* keyId, unsigned char* out,
                                               unsigned int* length) {
    return workKeyCipher(dev, ctx, kInsEncrypt, data, dataLength, keyId, out, length);
}

COSAPI_RET TQBNAPI_CCoreTF::decryptWithWorkKey(void* dev, const _cosDeviceContext* ctx,
                                               const unsigned char* data, unsigned int dataLength,
                                               const unsigned char* keyId, unsigned char* out,
                                               unsigned int* length) {
    return workKeyCipher(dev, ctx, kInsDecrypt, data, dataLength, keyId, out, length);
}

// The member check's OK is the starting value of `first`, so the first refusal in the loop
// replaces it and later results, good or bad, no longer change it.
COSAPI_RET TQBNAPI_CCoreTF::destroySEKey(void* dev, const _cosDeviceContext* ctx) {
    COSAPI_RET first = memberCheck();
    if (first != cosret::OK) {
        return first;
    }
    // Every part is destroyed that can be, even after one refuses.
    for (unsigned char p1 = 0; p1 < 4; ++p1) {
        const COSAPI_RET ret = command(dev, ctx, bare(kInsDestroy, p1), nullptr);
        if (first == cosret::OK) {
            first = ret;
        }
    }
    return first;
}

COSAPI_RET TQBNAPI_CCoreTF::whoAmI(void* dev, const _cosDeviceContext* ctx, unsigned char* out,
                                   unsigned int* length) {
    COSAPI_RET ret = memberCheck();
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = readData(dev, ctx, kInsWhoAmI, 0, length, &reply);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Adds '0' to bytes 9 to 12, which turns a digit value into its character: 7 becomes 0x37. The
    // size test keeps a short reply within bounds, so one of 11 bytes has only bytes 9 and 10
    // changed.
    for (size_t i = 9; i <= 12 && i < reply.data.size(); ++i) {
        reply.data[i] = static_cast<unsigned char>(reply.data[i] + '0');
    }
    return handOut(reply.data, out, length);
}

COSAPI_RET TQBNAPI_CCoreTF::getFlashID(void* dev, const _cosDeviceContext* ctx, unsigned char* out,
                                       unsigned int* length) {
    COSAPI_RET ret = memberCheck();
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = readData(dev, ctx, kInsFlashId, 0, length, &reply);
    }
    return ret == cosret::OK ? handOut(reply.data, out, length) : ret;
}

COSAPI_RET TQBNAPI_CCoreTF::writeCert(void* dev, const _cosDeviceContext* ctx, unsigned int certId,
                                      const unsigned char* cert, unsigned int length) {
    COSAPI_RET ret = argumentCheck(length == 0 || length > kMaxAnnounced || cert == nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    // The length comes before the id here: 1500 bytes for certificate 0x00012345 are announced as
    // 05 DC 00 01 23 45. P2 repeats the id's lowest byte, 0x45.
    protocol::Bytes opening;
    protocol::appendBE16(opening, static_cast<uint16_t>(length));
    appendBE32(opening, certId);
    KeyApdu apdu = KeyApdu::carry(kCla, kInsWriteCert, 0, opening.data(), opening.size());
    apdu.p2 = static_cast<unsigned char>(certId & 0xFF);
    ret = command(dev, ctx, apdu, nullptr);
    return ret == cosret::OK ? sendPieces(dev, ctx, kInsWriteCert, cert, length, nullptr) : ret;
}

COSAPI_RET TQBNAPI_CCoreTF::readCertPieces(void* dev, const _cosDeviceContext* ctx,
                                           unsigned int total, protocol::Bytes& cert) {
    // A total of 5000 asks for 4000 (0F A0) with P1 1, then for 1000 (03 E8) with P1 2. A total of
    // 0 sends nothing and returns OK with an empty certificate.
    unsigned int remaining = total;
    while (remaining > 0) {
        const bool last = remaining <= kPiece;
        const unsigned int piece = last ? remaining : kPiece;
        protocol::Bytes asked;
        protocol::appendBE16(asked, static_cast<uint16_t>(piece));
        KeyReply reply;
        const COSAPI_RET ret = command(
            dev, ctx,
            KeyApdu::carry(kCla, kInsReadCert, last ? kLastPiece : kMorePieces, asked.data(), 2),
            &reply);
        if (ret != cosret::OK) {
            return ret;
        }
        cert.insert(cert.end(), reply.data.begin(), reply.data.end());
        // The count falls by what was asked for, so the number of rounds depends on the total
        // alone.
        remaining -= piece;
    }
    return cosret::OK;
}

COSAPI_RET TQBNAPI_CCoreTF::readCert(void* dev, const _cosDeviceContext* ctx, unsigned int certId,
                                     unsigned char* out, unsigned int* length) {
    // This method does not go through readData, so the null test that handOut relies on has to be
    // made here.
    COSAPI_RET ret = argumentCheck(length == nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    protocol::Bytes id;
    appendBE32(id, certId);
    KeyReply reply;
    ret = command(dev, ctx, KeyApdu::carry(kCla, kInsReadCert, 0, id.data(), id.size()), &reply);
    // The opening's reply is the certificate's length in two bytes; any other size is refused
    // before readBE16 reads them.
    if (ret == cosret::OK && reply.data.size() != 2) {
        ret = cosret::IN_DATA_INVALID;
    }
    protocol::Bytes cert;
    if (ret == cosret::OK) {
        ret = readCertPieces(dev, ctx, protocol::readBE16(reply.data.data()), cert);
    }
    return ret == cosret::OK ? handOut(cert, out, length) : ret;
}

COSAPI_RET TQBNAPI_CCoreTF::deleteCerts(void* dev, const _cosDeviceContext* ctx,
                                        unsigned int certId, bool all) {
    const COSAPI_RET ret = memberCheck();
    if (ret != cosret::OK) {
        return ret;
    }
    // With `all` the id is ignored and P1 0 goes out without data; otherwise P1 1 is followed by
    // the four id bytes.
    if (all) {
        return command(dev, ctx, bare(kInsDeleteCert, 0), nullptr);
    }
    protocol::Bytes id;
    appendBE32(id, certId);
    return command(dev, ctx, KeyApdu::carry(kCla, kInsDeleteCert, 1, id.data(), id.size()),
                   nullptr);
}

COSAPI_RET TQBNAPI_CCoreTF::deleteCert(void* dev, const _cosDeviceContext* ctx,
                                       unsigned int certId) {
    return deleteCerts(dev, ctx, certId, false);
}

COSAPI_RET TQBNAPI_CCoreTF::deleteAllCerts(void* dev, const _cosDeviceContext* ctx) {
    return deleteCerts(dev, ctx, 0, true);
}

COSAPI_RET TQBNAPI_CCoreTF::getFreeSpaceSize(void* dev, const _cosDeviceContext* ctx,
                                             unsigned int* size) {
    COSAPI_RET ret = memberCheck();
    if (ret == cosret::OK && size == nullptr) {
        ret = cosret::RECVPARSER_INVALID;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = readData(dev, ctx, kInsFreeSpace, 0, size, &reply);
    }
    // The size comes as three big-endian bytes, all read below without further checks: 01 02 03
    // gives 0x010203, or 66051.
    if (ret == cosret::OK && reply.data.size() != 3) {
        ret = cosret::IN_DATA_INVALID;
    }
    if (ret == cosret::OK) {
        *size = (static_cast<unsigned int>(reply.data[0]) << 16) |
                (static_cast<unsigned int>(reply.data[1]) << 8) | reply.data[2];
    }
    return ret;
}
