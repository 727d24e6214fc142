/*
 * Moves session keys and agreed secrets between the key and a peer by ECC, and runs ECC operations
 * with keys the caller supplies. Most replies are a cipher blob or a point with a handle behind
 * it, and cipherExchange and pointExchange send those commands and split the reply. Key agreement
 * has an order: generateAgreementDataWithECC returns an agreement handle, which generateKeyWithECC
 * later needs to obtain the session key. generateAgreementDataAndKeyWithECC yields a point and a
 * session handle in one command. Requests that carry a private key are built in SecretBytes.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFEccCommands.h"
#include "COSAPI/skf/SKFRsaCommands.h"
#include "COSAPI/skf/SecretBytes.h"

// Gets a blob and a new session handle from one command. The handle is stored before handOut looks
// at cipher, so session can be set even when the blob doesn't fit the caller's buffer.
COSAPI_RET SKFCommandCore::eccExportSessionKey(void* dev, Ctx ctx, unsigned short app,
                                               unsigned short con, unsigned int publicBits,
                                               Bytes publicKey, Length publicLength,
                                               unsigned int alg, unsigned int* bits, Buffer cipher,
                                               Length* cipherLength, unsigned short* session) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (cipherLength == nullptr || session == nullptr || bits == nullptr ||
                              publicKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    skf::appendEccKey(data, publicBits, publicKey, publicLength);
    protocol::appendBE32(data, alg);
    skf::Bytes blob;
    ret = cipherExchange(dev, ctx, skf::INS_ECC_EXPORT_SESSION_KEY, data, bits, &blob, session);
    return skf::handOut(ret, blob, cipher, cipherLength);
}

// Exports a session key that already has a handle. The handle goes into the request right after
// the container, and the null last argument tells cipherExchange not to look for one in the reply.
COSAPI_RET SKFCommandCore::eccExportSessionKeyEx(void* dev, Ctx ctx, unsigned short app,
                                                 unsigned short con, unsigned short session,
                                                 unsigned int publicBits, Bytes publicKey,
                                                 Length publicLength, unsigned int* bits,
                                                 Buffer cipher, Length* cipherLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (bits == nullptr || cipherLength == nullptr || publicKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    skf::appendHandle(data, session);
    skf::appendEccKey(data, publicBits, publicKey, publicLength);
    skf::Bytes blob;
    ret = cipherExchange(dev, ctx, skf::INS_ECC_EXPORT_SESSION_KEY_EX, data, bits, &blob, nullptr);
    return skf::handOut(ret, blob, cipher, cipherLength);
}

// Needs no container, since the public key comes with the call; the request therefore opens with
// that key. The plain text is counted behind it.
COSAPI_RET SKFCommandCore::extECCEncrypt(void* dev, Ctx ctx, unsigned int publicBits,
                                         Bytes publicKey, Length publicLength, Bytes plain,
                                         Length plainLength, unsigned int* bits, Buffer cipher,
                                         Length* cipherLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK &&
        (bits == nullptr || cipherLength == nullptr || plain == nullptr || publicKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data;
    skf::appendEccKey(data, publicBits, publicKey, publicLength);
    skf::appendCounted(data, plain, plainLength);
    skf::Bytes blob;
    ret = cipherExchange(dev, ctx, skf::INS_EXT_ECC_ENCRYPT, data, bits, &blob, nullptr);
    return skf::handOut(ret, blob, cipher, cipherLength);
}

COSAPI_RET SKFCommandCore::extECCDecrypt(void* dev, Ctx ctx, unsigned int bits, Bytes privateKey,
                                         Length privateLength, Bytes cipher, Length cipherLength,
                                         Buffer plain, Length* plainLength) {
    COSAPI_RET ret =
        skf::admit(guard(), plainLength == nullptr || cipher == nullptr || privateKey == nullptr,
                   {privateLength, cipherLength});
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes wire;
    // Encoded before the private key is touched, so a blob that can't be built ends the call with
    // no secret copied.
    if (!skf::appendCipherBlob(wire, bits, cipher, cipherLength)) {
        return cosret::ARGUMENTBAD;
    }
    skf::SecretBytes data;
    // Joins the private key and the blob into one request. data is SecretBytes because it now
    // holds the private key.
    skf::privateEccRequest(bits, privateKey, privateLength, wire, data);
    KeyReply reply;
    skf::Bytes text;
    ret =
        command(dev, ctx,
                skf::carryExpect(skf::INS_EXT_ECC_DECRYPT, 0, data.data(), data.size(), 0), &reply);
    if (ret == cosret::OK) {
        ret = skf::readCounted(reply.data, &text);
    }
    // The caller's copy of the plain text is the only one kept.
    ret = skf::handOut(ret, text, plain, plainLength);
    // Both buffers held the plain text, the raw reply as well as the part read from it. They are
    // wiped after handOut because it still copies from text, and on the failure paths after the
    // command too.
    skf::wipe(text);
    skf::wipe(reply.data);
    return ret;
}

// Built like extECCDecrypt, with the private key in SecretBytes and the lengths checked first. The
// reply is not wiped, since a signature is no secret.
COSAPI_RET SKFCommandCore::extECCSign(void* dev, Ctx ctx, unsigned int bits, Bytes privateKey,
                                      Length privateLength, Bytes data, Length dataLength,
                                      Buffer signature, Length* signatureLength) {
    COSAPI_RET ret =
        skf::admit(guard(), signatureLength == nullptr || data == nullptr || privateKey == nullptr,
                   {privateLength, dataLength});
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes counted;
    skf::appendCounted(counted, data, dataLength);
    skf::SecretBytes request;
    skf::privateEccRequest(bits, privateKey, privateLength, counted, request);
    KeyReply reply;
    skf::Bytes point;
    ret = command(dev, ctx,
                  skf::carryExpect(skf::INS_EXT_ECC_SIGN, 0, request.data(), request.size(), 0),
                  &reply);
    if (ret == cosret::OK) {
        // Read with the caller's bit length, which goes in by value, so no length is reported
        // back.
        ret = skf::readLeadingPoint(reply.data, bits, &point);
    }
    return skf::handOut(ret, point, signature, signatureLength);
}

// First step of an agreement. The 32-bit handle is passed on whole, because generateKeyWithECC has
// to send the same value back.
COSAPI_RET SKFCommandCore::generateAgreementDataWithECC(
    void* dev, Ctx ctx, unsigned short app, unsigned short con, unsigned int alg, Bytes id,
    Length idLength, unsigned int* bits, Buffer key, Length* keyLength, unsigned int* agreement) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK &&
        (keyLength == nullptr || agreement == nullptr || bits == nullptr || id == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE32(data, alg);
    skf::appendCounted(data, id, idLength);
    skf::Bytes point;
    uint32_t handle = 0;
    // A failure leaves *agreement as it was, so callers must not use it unless the command and the
    // parsing succeeded. A buffer problem in handOut comes later and can follow a handle that was
    // stored.
    ret = pointExchange(dev, ctx, skf::INS_AGREEMENT_DATA, data, bits, &point, &handle);
    if (ret == cosret::OK) {
        *agreement = handle;
    }
    return skf::handOut(ret, point, key, keyLength);
}

// Sends the peer's two public keys and both IDs and gets back a point and a session handle, with
// no second call needed for the key.
COSAPI_RET SKFCommandCore::generateAgreementDataAndKeyWithECC(
    void* dev, Ctx ctx, unsigned short app, unsigned short con, unsigned int alg,
    unsigned int publicBits, Bytes publicKey, Length publicLength, unsigned int tempBits,
    Bytes tempKey, Length tempLength, Bytes ownId, Length ownIdLength, Bytes peerId,
    Length peerIdLength, unsigned int* bits, Buffer key, Length* keyLength,
    unsigned short* session) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK &&
        (keyLength == nullptr || session == nullptr || bits == nullptr || peerId == nullptr ||
         ownId == nullptr || tempKey == nullptr || publicKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE32(data, alg);
    skf::appendEccKey(data, publicBits, publicKey, publicLength);
    skf::appendEccKey(data, tempBits, tempKey, tempLength);
    // Own ID first, then the peer's. Both have the same counted form, so swapping them would still
    // give a well-formed request, but one with the roles reversed.
    skf::appendCounted(data, ownId, ownIdLength);
    skf::appendCounted(data, peerId, peerIdLength);
    skf::Bytes point;
    uint32_t handle = 0;
    ret = pointExchange(dev, ctx, skf::INS_AGREEMENT_DATA_AND_KEY, data, bits, &point, &handle);
    // The reply field has 32 bits while session handles have 16, so the low half is kept:
    // 0x00010005 becomes 0x0005.
    if (ret == cosret::OK) {
        *session = static_cast<unsigned short>(handle & 0xFFFF);
    }
    return skf::handOut(ret, point, key, keyLength);
}

// Finishes what generateAgreementDataWithECC began. No own ID is sent, just the agreement handle
// from that call and the peer's keys and ID.
COSAPI_RET SKFCommandCore::generateKeyWithECC(void* dev, Ctx ctx, unsigned short app,
                                              unsigned short con, unsigned int agreement,
                                              unsigned int publicBits, Bytes publicKey,
                                              Length publicLength, unsigned int tempBits,
                                              Bytes tempKey, Length tempLength, Bytes peerId,
                                              Length peerIdLength, unsigned short* session) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK &&
        (session == nullptr || peerId == nullptr || tempKey == nullptr || publicKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE32(data, agreement);
    skf::appendEccKey(data, publicBits, publicKey, publicLength);
    skf::appendEccKey(data, tempBits, tempKey, tempLength);
    skf::appendCounted(data, peerId, peerIdLength);
    KeyApdu apdu = skf::eccRequest(skf::INS_AGREEMENT_KEY, 0, data);
    // The expected answer is one 32-bit field, so four bytes are asked for and read at offset 0.
    // There is no point in front of it, which is why pointExchange isn't used.
    apdu.le = 4;
    KeyReply reply;
    uint32_t handle = 0;
    ret = command(dev, ctx, apdu, &reply);
    if (ret == cosret::OK) {
        ret = skf::readField32(reply.data, 0, &handle);
    }
    if (ret == cosret::OK) {
        *session = static_cast<unsigned short>(handle & 0xFFFF);
    }
    return ret;
}

// Sends the command, reads the cipher blob and, if handle is given, the two bytes behind it.
// handle is written last, so on an error it keeps its old value, although blob and bits may
// already be filled.
COSAPI_RET SKFCommandCore::cipherExchange(void* dev, Ctx ctx, unsigned char ins,
                                          const skf::Bytes& data, unsigned int* bits,
                                          skf::Bytes* blob, unsigned short* handle) {
    KeyReply reply;
    size_t used = 0;
    COSAPI_RET ret = command(dev, ctx, skf::eccRequest(ins, 0, data), &reply);
    if (ret == cosret::OK) {
        ret = skf::readCipherBlob(reply.data, bits, blob, &used);
    }
    if (ret != cosret::OK || handle == nullptr) {
        return ret;
    }
    // used counts the reply bytes the blob took up and can't exceed the reply size, or this
    // unsigned subtraction would wrap. With 182 bytes and 180 used, the last two remain, and 00 05
    // gives handle 5.
    if (reply.data.size() - used < 2) {
        return cosret::RECEIVE_DATA_INVALID;
    }
    *handle = protocol::readBE16(reply.data.data() + used);
    return cosret::OK;
}

// Counterpart of cipherExchange for replies that hold a point followed by a 32-bit field. The
// field is required here, so a failure to read it fails the whole exchange.
COSAPI_RET SKFCommandCore::pointExchange(void* dev, Ctx ctx, unsigned char ins,
                                         const skf::Bytes& data, unsigned int* bits,
                                         skf::Bytes* point, uint32_t* field) {
    KeyReply reply;
    size_t used = 0;
    COSAPI_RET ret = command(dev, ctx, skf::eccRequest(ins, 0, data), &reply);
    if (ret == cosret::OK) {
        ret = skf::readSizedPoint(reply.data, bits, point, &used);
    }
    // Starts where the point ended; used is meaningful only after readSizedPoint has succeeded,
    // hence the check on ret first.
    return ret != cosret::OK ? ret : skf::readField32(reply.data, used, field);
}
