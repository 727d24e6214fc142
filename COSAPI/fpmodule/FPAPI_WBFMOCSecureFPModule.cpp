/*
 * Runs the Secure Device Connection Protocol commands of a fingerprint module and turns its raw
 * answers into handshake records, blobs and fingerprint records. connect_secure has to succeed
 * first: it sets m_connected, without which the reconnect, enrolment and identify commands return
 * DEV_STATE_INVALID before anything is sent. Those commands share connectedExchange, which also
 * refuses short answers, so the methods above it can cut at fixed offsets without further checks.
 * The secure list goes straight through exchange and needs no connect.
 */
#include "COSAPI/fpmodule/FPAPI_WBFMOCSecureFPModule.h"

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/fpmodule/MOCCommandRules.h"

using protocol::Bytes;

namespace {

// Command bytes, one for each operation that talks to the module; enroll_discard has none because
// it sends nothing.
constexpr unsigned char kCmdConnect = 0xD1;
constexpr unsigned char kCmdReconnect = 0xD2;
constexpr unsigned char kCmdEnrollBegin = 0xD3;
constexpr unsigned char kCmdEnrollCommit = 0xD4;
constexpr unsigned char kCmdIdentifyConfirm = 0xD6;
constexpr unsigned char kCmdSecureList = 0xD7;

// Sizes of the fixed fields of the answers: uncompressed P-256 points, SHA-256
// hashes, raw P-256 ECDSA signatures (r then s) and HMAC-SHA-256 values.
constexpr size_t kPublicKeySize = 65;
constexpr size_t kHashSize = 32;
constexpr size_t kSignatureSize = 64;
constexpr size_t kMacSize = 32;
constexpr size_t kNonceSize = 32;
constexpr size_t kIdSize = 32;
// Equals the SHA-256 digest size, since the digest itself is the block of keystream that is XORed
// in.
constexpr size_t kKeystreamBlock = 32;

// Slot kinds of the secure list answer.
constexpr unsigned char kFirstKind = 1;
constexpr unsigned char kSecondKind = 2;

// Reads fields off the front of an answer. Once a field does not lie inside the
// answer, it and every later field are null.
class Cutter {
  public:
    // Keeps a reference, and the fields handed out point into the same bytes, so the answer has to
    // outlive both and must not be resized meanwhile.
    explicit Cutter(const Bytes& bytes) : m_bytes(bytes) {}
    const unsigned char* take(size_t length) {
        // m_at moves only after this check and so never passes the end, which keeps the
        // subtraction from wrapping. With 10 bytes and m_at at 8, take(2) succeeds and take(3)
        // fails.
        if (!m_whole || m_bytes.size() - m_at < length) {
            // The failure sticks, so a caller can take all its fields in a row and ask whole()
            // once at the end.
            m_whole = false;
            return nullptr;
        }
        const unsigned char* field = m_bytes.data() + m_at;
        m_at += length;
        return field;
    }
    // A length field of one byte or two big-endian bytes; 0 when it is not there.
    size_t takeLength(size_t width) {
        const unsigned char* field = take(width);
        if (field == nullptr) {
            // A missing length counts as 0, and the next take still returns null because m_whole
            // is already false.
            return 0;
        }
        // A width other than 1 is read as two bytes, so 2 is the only other width to pass: the
        // bytes 0x01 0x2C give 300.
        return width == 1 ? field[0] : protocol::readBE16(field);
    }
    bool whole() const { return m_whole; }

  private:
    const Bytes& m_bytes;
    size_t m_at = 0;
    bool m_whole = true;
};

// Matches one byte of the list answer against the requested kind; BOTH accepts either of the two
// known bytes. A byte of 0, for instance, matches no kind and is neither counted nor listed.
bool isKind(unsigned char slotKind, _COSAPI_SDCP_SecureFingerType kind) {
    switch (kind) {
        case SDCP_SECURE_FINGER_FIRST:
            return slotKind == kFirstKind;
        case SDCP_SECURE_FINGER_SECOND:
            return slotKind == kSecondKind;
        case SDCP_SECURE_FINGER_BOTH:
            return slotKind == kFirstKind || slotKind == kSecondKind;
    }
    // Reached for an enum value outside the three cases, which then matches no slot.
    return false;
}

// A blob with null data passes when its length is 0, so an empty value can be sent; null data with
// a length is refused, since there would be no bytes to copy.
bool blobGiven(const _COSAPI_DATA_BLOB* blob) {
    return blob != nullptr && (blob->data != nullptr || blob->length == 0);
}

// Dereferences the blob unchecked: callers run blobGiven first, or test for null as
// connectedExchange does.
void appendBlob(Bytes& bytes, const _COSAPI_DATA_BLOB* blob) {
    protocol::appendBytes(bytes, blob->data, blob->length);
}

// Allocates a blob, fills it from data and passes it out to the caller. The out pointer is written
// only on success, so a failed call leaves it as it was.
COSAPI_RET newBlob(const unsigned char* data, unsigned long length, _COSAPI_DATA_BLOB** out) {
    _COSAPI_DATA_BLOB* blob = nullptr;
    COSAPI_RET ret = COSAPI_DataBlob_New(&blob);
    if (ret != cosret::OK) {
        return ret;
    }
    ret = COSAPI_DataBlob_Set(blob, data, length);
    if (ret != cosret::OK) {
        // The caller does not know this blob yet, so it has to be freed here.
        COSAPI_DataBlob_Free(&blob);
        return ret;
    }
    *out = blob;
    return cosret::OK;
}

}  // namespace

FPAPI_WBFMOCSecureFPModule::FPAPI_WBFMOCSecureFPModule(BaseAPIEx_WBFKey* transport)
    : FPAPI_WBFMOCDataFPModule(transport) {}

COSAPI_RET FPAPI_WBFMOCSecureFPModule::connectedExchange(void* dev, const _cosDeviceContext* ctx,
                                                         unsigned char command,
                                                         const _COSAPI_DATA_BLOB* data,
                                                         size_t minimum, Bytes* answer) {
    // Checked before the payload is built, so an unconnected call sends nothing to the module.
    if (!m_connected) {
        return cosret::DEV_STATE_INVALID;
    }
    Bytes payload;
    if (data != nullptr) {
        appendBlob(payload, data);
    }
    COSAPI_RET ret = exchange(dev, ctx, command, payload, answer);
    // The size is looked at only after a successful exchange and when an answer is wanted. Longer
    // answers pass, and callers use just the bytes they asked for as the minimum.
    if (ret == cosret::OK && answer != nullptr && answer->size() < minimum) {
        ret = cosret::RECEIVE_DATA_INVALID;
    }
    return ret;
}

// Reports the three sizes held in m_certSizes, each initialised to 3072, without asking the
// module. All three pointers are required, and none is written when one of them is null.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::get_cert_sizes(void*, const _cosDeviceContext*,
                                                      unsigned long* size1, unsigned long* size2,
                                                      unsigned long* size3) {
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    if (size1 == nullptr || size2 == nullptr || size3 == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    *size1 = m_certSizes[0];
    *size2 = m_certSizes[1];
    *size3 = m_certSizes[2];
    return cosret::OK;
}

// Builds a hash chain from the seed and XORs one digest into each block. The seed is hashed once
// to give the start state, which is not used itself; block 0 uses the hash of that state, block 1
// the hash of that again. XOR undoes itself, so the same call works in both directions. On a hash
// failure the blocks already done stay changed, so the buffer is of no use afterwards.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::cert_protect_decrypt(unsigned char* buffer,
                                                            unsigned long length) {
    if (buffer == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned char state[kKeystreamBlock];
    size_t stateLength = sizeof(state);
    if (CommUtil_sha256(wbf_family::kCertProtectSeed, sizeof(wbf_family::kCertProtectSeed), state,
                        &stateLength) != commutil::COMMUTIL_OK) {
        return cosret::CRYPTO_FAIL;
    }
    // The block that does not end before the answer does stays as it is.
    for (unsigned long at = 0; length - at > kKeystreamBlock; at += kKeystreamBlock) {
        // Hashes the state onto itself, so blocks have to be handled in order from the start. With
        // 100 bytes the blocks at 0, 32 and 64 are changed and bytes 96 to 99 are left. With 96
        // bytes the block at 64 has exactly 32 bytes to go, fails the strict comparison and is
        // left too.
        if (CommUtil_sha256(state, sizeof(state), state, &stateLength) != commutil::COMMUTIL_OK) {
            return cosret::CRYPTO_FAIL;
        }
        for (size_t i = 0; i < kKeystreamBlock; ++i) {
            buffer[at + i] ^= state[i];
        }
    }
    return cosret::OK;
}

// Reads the fields in the order of the answer; each take moves the cursor, so these lines cannot
// be reordered. Past the two variable fields the layout is fixed: 65 + 65 + 32 + 64 + 64 + 32 =
// 322 bytes, and the two length fields add 3. A nonce of 32 bytes and a certificate of 300
// therefore need 657 bytes; extra bytes at the end are not looked at.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::parseConnectAnswer(const Bytes& answer,
                                                          _COSAPI_SDCP_Handshake_Device** device) {
    Cutter cut(answer);
    const size_t nonceLength = cut.takeLength(1);
    const unsigned char* nonce = cut.take(nonceLength);
    const size_t certLength = cut.takeLength(2);
    const unsigned char* cert = cut.take(certLength);
    const unsigned char* deviceKey = cut.take(kPublicKeySize);
    const unsigned char* firmwareKey = cut.take(kPublicKeySize);
    const unsigned char* firmwareHash = cut.take(kHashSize);
    const unsigned char* modelSignature = cut.take(kSignatureSize);
    const unsigned char* deviceSignature = cut.take(kSignatureSize);
    const unsigned char* mac = cut.take(kMacSize);
    // One test covers all fields, and it comes before any pointer is used because a short answer
    // leaves null ones.
    if (!cut.whole()) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    return COSAPI_SDCP_Handshake_Device_New(nonce, nonceLength, cert, certLength, m_ca1_cert,
                                            sizeof(m_ca1_cert), m_ca2_cert, sizeof(m_ca2_cert),
                                            deviceKey, kPublicKeySize, firmwareKey, kPublicKeySize,
                                            firmwareHash, kHashSize, modelSignature, kSignatureSize,
                                            deviceSignature, kSignatureSize, mac, kMacSize, device);
}

// Sends the host random directly followed by the host public key, with no length fields between
// them. It uses exchange rather than connectedExchange, since this is the call that establishes
// the connected state.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::connect_secure(void* dev, const _cosDeviceContext* ctx,
                                                      const _COSAPI_SDCP_Handshake_Host* host,
                                                      _COSAPI_SDCP_Handshake_Device** device) {
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    if (host == nullptr || device == nullptr || !blobGiven(host->hostRandom) ||
        !blobGiven(host->hostPublicKey)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes payload;
    appendBlob(payload, host->hostRandom);
    appendBlob(payload, host->hostPublicKey);
    Bytes answer;
    COSAPI_RET ret = exchange(dev, ctx, kCmdConnect, payload, &answer);
    // Has to come before parsing, because the length fields at the front are covered by the
    // keystream as well.
    if (ret == cosret::OK && m_certProtect) {
        ret = answer.empty() ? cosret::RECEIVE_DATA_INVALID
                             : cert_protect_decrypt(answer.data(), answer.size());
    }
    if (ret == cosret::OK) {
        ret = parseConnectAnswer(answer, device);
    }
    // Set only once the answer has been cut into a record, so a malformed first answer does not
    // open the connected commands.
    if (ret == cosret::OK) {
        m_connected = true;
    }
    return ret;
}

COSAPI_RET FPAPI_WBFMOCSecureFPModule::reconnect_secure(void* dev, const _cosDeviceContext* ctx,
                                                        const _COSAPI_SDCP_Reconnect_Host* host,
                                                        _COSAPI_SDCP_Reconnect_Device** device) {
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    if (host == nullptr || device == nullptr || !blobGiven(host->reconnectData)) {
        return cosret::ARGUMENTBAD;
    }
    Bytes answer;
    // The minimum guarantees the 32 bytes of MAC that are passed on below.
    COSAPI_RET ret =
        connectedExchange(dev, ctx, kCmdReconnect, host->reconnectData, kMacSize, &answer);
    return ret != cosret::OK ? ret
                             : COSAPI_SDCP_Reconnect_Device_New(answer.data(), kMacSize, device);
}

COSAPI_RET FPAPI_WBFMOCSecureFPModule::enroll_begin(void* dev, const _cosDeviceContext* ctx,
                                                    _COSAPI_DATA_BLOB** nonce) {
    // The caller gives up whatever blob it passes, so none is left after a failure.
    if (nonce != nullptr && *nonce != nullptr) {
        COSAPI_DataBlob_Free(nonce);
    }
    // The old blob is already released here, so a call with no link present gives it up too.
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    if (nonce == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes answer;
    COSAPI_RET ret = connectedExchange(dev, ctx, kCmdEnrollBegin, nullptr, kNonceSize, &answer);
    return ret != cosret::OK ? ret : newBlob(answer.data(), kNonceSize, nonce);
}

COSAPI_RET FPAPI_WBFMOCSecureFPModule::enroll_commit(void* dev, const _cosDeviceContext* ctx,
                                                     const _COSAPI_DATA_BLOB* id) {
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    if (!blobGiven(id)) {
        return cosret::ARGUMENTBAD;
    }
    // Minimum 0 and a null answer: only the status of the command counts.
    return connectedExchange(dev, ctx, kCmdEnrollCommit, id, 0, nullptr);
}

// Sends nothing and reports success, even without a link or a connection.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::enroll_discard(void*, const _cosDeviceContext*) {
    return cosret::OK;
}

COSAPI_RET FPAPI_WBFMOCSecureFPModule::identify_confirm(void* dev, const _cosDeviceContext* ctx,
                                                        const _COSAPI_DATA_BLOB* nonce,
                                                        _COSAPI_DATA_BLOB** id,
                                                        _COSAPI_DATA_BLOB** mac) {
    if (!m_link->present()) {
        return cosret::BASEAPI_INVALID;
    }
    if (!blobGiven(nonce) || id == nullptr || mac == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    Bytes answer;
    COSAPI_RET ret =
        connectedExchange(dev, ctx, kCmdIdentifyConfirm, nonce, kIdSize + kMacSize, &answer);
    // The answer is the id followed by the MAC: bytes 0 to 31 and 32 to 63, both inside the 64
    // bytes demanded above.
    if (ret == cosret::OK) {
        ret = newBlob(answer.data(), kIdSize, id);
    }
    // An id made before a failure of the MAC stays with the caller.
    return ret != cosret::OK ? ret : newBlob(answer.data() + kIdSize, kMacSize, mac);
}

// Counts first, then fills: with null records only the count is set; too small an array gets the
// needed count and BUFFER_TOO_SMALL. The position of a byte in the answer is the slot number and
// its value is the slot's kind. For the bytes 1, 0, 2, 1 and kind FIRST, needed is 2.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::get_secure_fp_list(void* dev, const _cosDeviceContext* ctx,
                                                          _COSAPI_SDCP_SecureFingerType kind,
                                                          _COSAPI_FPRecord* records,
                                                          unsigned long* count) {
    const bool knownKind = kind == SDCP_SECURE_FINGER_FIRST || kind == SDCP_SECURE_FINGER_SECOND ||
                           kind == SDCP_SECURE_FINGER_BOTH;
    if (!m_link->present() || count == nullptr || !knownKind) {
        return cosret::BASEAPI_INVALID;
    }
    // An empty array has no first record to say which form it asks for.
    const bool dataForm =
        records != nullptr && *count > 0 && records[0].type == COSAPI_FPRECORD_DATA;
    Bytes kinds;
    COSAPI_RET ret = exchange(dev, ctx, kCmdSecureList, {}, &kinds);
    if (ret != cosret::OK) {
        return ret;
    }
    unsigned long needed = 0;
    for (unsigned char slotKind : kinds) {
        needed += isKind(slotKind, kind) ? 1 : 0;
    }
    if (records == nullptr) {
        *count = needed;
        return cosret::OK;
    }
    if (*count < needed) {
        *count = needed;
        return cosret::BUFFER_TOO_SMALL;
    }
    return fillSecureList(dev, ctx, kinds, kind, dataForm, records, count);
}

COSAPI_RET FPAPI_WBFMOCSecureFPModule::fillSecureList(void* dev, const _cosDeviceContext* ctx,
                                                      const Bytes& kinds,
                                                      _COSAPI_SDCP_SecureFingerType kind,
                                                      bool dataForm, _COSAPI_FPRecord* records,
                                                      unsigned long* count) {
    // Its size doubles as the index of the next free record, so matches are packed without gaps:
    // for the bytes 1, 0, 2, 1 and kind FIRST, slots 0 and 3 go to records[0] and records[1].
    // get_secure_fp_list has already made sure that there is room.
    std::vector<uint64_t> slots;
    for (size_t slot = 0; slot < kinds.size(); ++slot) {
        if (!isKind(kinds[slot], kind)) {
            continue;
        }
        if (!dataForm) {
            moc::makeIndexRecord(&records[slots.size()], slot);
        }
        // Pushed after the record is made, because the size before the push is the index used
        // above.
        slots.push_back(slot);
    }
    *count = slots.size();
    // Index records are finished by now; the data form still has to read the content of the slots,
    // if there are any.
    if (!dataForm || slots.empty()) {
        return cosret::OK;
    }
    std::vector<_UUIDRecord> read;
    COSAPI_RET ret = readUUIDRecords(dev, ctx, slots, read);
    // The first record that fails to convert ends the loop and its code is returned. The count was
    // set earlier, so after a failure it does not tell how many records were filled.
    for (size_t k = 0; ret == cosret::OK && k < read.size(); ++k) {
        ret = uuid2FPRecord(read[k].slot, read[k].uuid, read[k].uuidLength, &records[k]);
    }
    return ret;
}

// Only stores the flag; connect_secure looks at it, so it has to be set before the connect whose
// answer it concerns.
COSAPI_RET FPAPI_WBFMOCSecureFPModule::set_cert_protect(void*, const _cosDeviceContext*, bool on) {
    m_certProtect = on;
    return cosret::OK;
}
