/*
 * Creates, imports and exports ECC key pairs held in a container on the key, signs with them and
 * verifies signatures. A request is a run of fields whose order is fixed by the append calls, so
 * moving one changes what the key reads. Commands that return data use eccRequest and a reader
 * helper, then pass the result to skf::handOut together with the return code; commands answered by
 * status alone use eccCommand and no reply. Container operations start with the application and
 * container handles.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFEccCommands.h"

COSAPI_RET SKFCommandCore::genECCKeyPair(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                         unsigned int bits, Buffer key, Length* keyLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && keyLength == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    // Four bytes, high byte first: 256 bits go out as 00 00 01 00.
    protocol::appendBE32(data, bits);
    KeyReply reply;
    skf::Bytes point;
    ret = command(dev, ctx, skf::eccRequest(skf::INS_GEN_ECC_KEY_PAIR, 0, data), &reply);
    if (ret == cosret::OK) {
        // The reply is read with the bit length the caller asked for, unlike signing, where the
        // reader reports the length through bits.
        ret = skf::readEccPoint(reply.data, bits, &point);
    }
    // Reached on failure as well; ret goes along, so the empty point is not taken for a result.
    return skf::handOut(ret, point, key, keyLength);
}

// Two bit lengths are in play: bits shapes the cipher blob and publicBits the public key. Mixing
// them up would encode a field with the wrong size.
COSAPI_RET SKFCommandCore::importECCKeyPair(void* dev, Ctx ctx, unsigned short app,
                                            unsigned short con, unsigned int version,
                                            unsigned int alg, unsigned int bits, Bytes cipher,
                                            Length cipherLength, unsigned int publicBits,
                                            Bytes publicKey, Length publicLength, Bytes privateKey,
                                            Length privateLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (privateKey == nullptr || publicKey == nullptr || cipher == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE32(data, version);
    protocol::appendBE32(data, alg);
    protocol::appendBE32(data, bits);
    // A blob that can't be encoded from this cipher and bit length is refused while the request is
    // still on the host, so nothing has been sent.
    if (!skf::appendCipherBlob(data, bits, cipher, cipherLength)) {
        return cosret::ARGUMENTBAD;
    }
    skf::appendEccKey(data, publicBits, publicKey, publicLength);
    skf::appendCounted(data, privateKey, privateLength);
    return command(dev, ctx, skf::eccCommand(skf::INS_IMPORT_ECC_KEY_PAIR, data), nullptr);
}

COSAPI_RET SKFCommandCore::eccSignData(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                       unsigned char type, Bytes id, Length idLength, Bytes data,
                                       Length dataLength, unsigned int* bits, Buffer signature,
                                       Length* signatureLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (signatureLength == nullptr || bits == nullptr || data == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret == cosret::OK) {
        ret = checkSignType(type);
    }
    // The ID matters for type 1 alone. With another accepted type it may be null and is left out
    // of the request.
    if (ret == cosret::OK && type == 1 && id == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes request = skf::containerData(app, con);
    if (type == 1) {
        // The ID carries its length because the data follows it. The data comes last and needs no
        // count, as it runs to the end of the request.
        skf::appendCounted(request, id, idLength);
    }
    protocol::appendBytes(request, data, dataLength);
    KeyReply reply;
    skf::Bytes point;
    // readSizedPoint reports how far it read, but nothing after the point is needed here.
    size_t used = 0;
    ret = command(dev, ctx, skf::eccRequest(skf::INS_ECC_SIGN, type, request), &reply);
    if (ret == cosret::OK) {
        ret = skf::readSizedPoint(reply.data, bits, &point, &used);
    }
    return skf::handOut(ret, point, signature, signatureLength);
}

// Takes the public key from the caller, so no container handles are sent. The verdict is the
// return code of command(), with no reply data to read.
COSAPI_RET SKFCommandCore::eccVerify(void* dev, Ctx ctx, unsigned int bits, Bytes publicKey,
                                     Length publicLength, Bytes data, Length dataLength,
                                     Bytes signature, Length signatureLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (signature == nullptr || data == nullptr || publicKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes request;
    skf::appendEccKey(request, bits, publicKey, publicLength);
    // The data is counted so that the key can tell where it ends and the signature begins; the
    // signature takes up the rest.
    skf::appendCounted(request, data, dataLength);
    protocol::appendBytes(request, signature, signatureLength);
    return command(dev, ctx, skf::eccCommand(skf::INS_ECC_VERIFY, request), nullptr);
}

COSAPI_RET SKFCommandCore::exportPublicKey(void* dev, Ctx ctx, unsigned short app,
                                           unsigned short con, unsigned char signFlag, Buffer kind,
                                           unsigned int* bits, Buffer key, Length* keyLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (keyLength == nullptr || bits == nullptr || kind == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const skf::Bytes data = skf::containerData(app, con);
    KeyReply reply;
    skf::Bytes bytes;
    ret = command(dev, ctx, skf::eccRequest(skf::INS_EXPORT_PUBLIC_KEY, signFlag, data), &reply);
    if (ret == cosret::OK) {
        // bits and kind are filled from the reply before handOut looks at the room in key, so they
        // don't depend on the key bytes fitting.
        ret = skf::readPublicKey(reply.data, bits, kind, &bytes);
    }
    return skf::handOut(ret, bytes, key, keyLength);
}
