/*
 * Generates and imports RSA key pairs, signs with a container's key and verifies with a public key
 * supplied by the caller. skf::admit merges the guard() result, the argument tests and, in some
 * methods, a list of field lengths into one status, and nothing is built or sent unless it is OK.
 * The request is then a run of fields in a fixed order, led by the application and container
 * handles where a container is involved.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFEccCommands.h"
#include "COSAPI/skf/SKFRsaCommands.h"
#include "COSAPI/skf/SecretBytes.h"

COSAPI_RET SKFCommandCore::genExtRSAKey(void* dev, Ctx ctx, unsigned short bits,
                                        _COSAPI_SKF_RSAPRIVATEKEYBLOB* key) {
    COSAPI_RET ret = skf::admit(guard(), bits == 0 || key == nullptr || !skf::fitsRsaRecord(bits));
    if (ret != cosret::OK) {
        return ret;
    }
    // bits goes as two big-endian bytes, so 2048 is sent as 08 00.
    skf::Bytes data;
    protocol::appendBE16(data, bits);
    KeyReply reply;
    ret = command(dev, ctx, skf::extKeyPairRequest(data, bits), &reply);
    if (ret == cosret::OK) {
        ret = skf::readRsaKeyPair(reply.data, bits, key);
    }
    // The reply holds a private key, so it is wiped whether or not it could be read. An early
    // return between the command and this line would leave it in memory.
    skf::wipe(reply.data);
    return ret;
}

COSAPI_RET SKFCommandCore::genRSAKeyPair(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                         unsigned short bits, Buffer key, Length* keyLength) {
    COSAPI_RET ret = skf::admit(guard(), bits == 0 || keyLength == nullptr);
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE16(data, bits);
    KeyReply reply;
    ret = command(dev, ctx, skf::eccRequest(skf::INS_GEN_RSA_KEY_PAIR, 0, data), &reply);
    return skf::handOut(ret, reply.data, key, keyLength);
}

COSAPI_RET SKFCommandCore::importRSAKeyPair(void* dev, Ctx ctx, unsigned short app,
                                            unsigned short con, unsigned int alg, Bytes wrappedKey,
                                            unsigned int wrappedLength, unsigned int bits,
                                            Bytes keyPair, unsigned int keyPairLength) {
    const bool refused = bits == 0 || keyPairLength == 0 || wrappedLength == 0 ||
                         wrappedKey == nullptr || keyPair == nullptr;
    const COSAPI_RET ret = skf::admit(guard(), refused, {wrappedLength, keyPairLength});
    if (ret != cosret::OK) {
        return ret;
    }
    // The two variable fields are each written with a count, so their ends can be found, and alg
    // and bits go as four bytes each.
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE32(data, alg);
    skf::appendCounted(data, wrappedKey, wrappedLength);
    protocol::appendBE32(data, bits);
    skf::appendCounted(data, keyPair, keyPairLength);
    const KeyApdu apdu =
        skf::rsaRequest(skf::INS_IMPORT_RSA_KEY_PAIR, 0, 0, data.data(), data.size(), false);
    return command(dev, ctx, apdu, nullptr);
}

COSAPI_RET SKFCommandCore::RSASignData(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                       unsigned char mode, unsigned int hashAlg, Bytes data,
                                       Length dataLength, Buffer signature,
                                       Length* signatureLength) {
    unsigned char p2 = 0;
    // rsaHashP2 both tests hashAlg and fills p2, so p2 is meaningful only when refused is false.
    const bool refused =
        data == nullptr || signatureLength == nullptr || !skf::rsaHashP2(hashAlg, &p2);
    COSAPI_RET ret = skf::admit(guard(), refused, {dataLength});
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes request = skf::containerData(app, con);
    // The data is the last field and goes without a count. RSAVerify has to count it because the
    // signature follows.
    request.insert(request.end(), data, data + dataLength);
    const KeyApdu apdu = skf::rsaRequest(skf::INS_RSA_SIGN, skf::rsaModeP1(mode), p2,
                                         request.data(), request.size(), true);
    KeyReply reply;
    ret = command(dev, ctx, apdu, &reply);
    return skf::handOut(ret, reply.data, signature, signatureLength);
}

COSAPI_RET SKFCommandCore::RSAVerify(void* dev, Ctx ctx, unsigned char mode, unsigned int hashAlg,
                                     unsigned int bits, Bytes publicKey, Length publicLength,
                                     Bytes data, Length dataLength, Bytes signature,
                                     Length signatureLength) {
    unsigned char p2 = 0;
    // The signature must be exactly as long as the modulus, which is 256 bytes for 2048 bits.
    const bool refused = publicKey == nullptr || data == nullptr || signature == nullptr ||
                         signatureLength != bits / 8 || !skf::rsaHashP2(hashAlg, &p2);
    const COSAPI_RET ret =
        skf::admit(guard(), refused, {publicLength, dataLength, signatureLength});
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes request;
    skf::appendEccKey(request, bits, publicKey, publicLength);
    skf::appendCounted(request, data, dataLength);
    protocol::appendBE16(request, static_cast<uint16_t>(signatureLength));
    request.insert(request.end(), signature, signature + signatureLength);
    const KeyApdu apdu = skf::rsaRequest(skf::INS_RSA_VERIFY, skf::rsaModeP1(mode), p2,
                                         request.data(), request.size(), false);
    // No reply data is read: the verdict is the status that command() returns.
    return command(dev, ctx, apdu, nullptr);
}
