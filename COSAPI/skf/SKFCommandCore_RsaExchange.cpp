/*
 * Wraps session keys under an RSA public key, runs RSA operations with keys the caller supplies,
 * and offers an entry for raw commands. The RSA methods follow one path: skf::admit settles the
 * guard(), null and length tests, the fields are appended in order, command() runs the request and
 * skf::handOut passes the result on. sendCommand makes its checks the same way but then leaves the
 * work to rawExchange.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFEccCommands.h"
#include "COSAPI/skf/SKFRsaCommands.h"
#include "COSAPI/skf/SecretBytes.h"

COSAPI_RET SKFCommandCore::RSAExportSessionKey(void* dev, Ctx ctx, unsigned short app,
                                               unsigned short con, unsigned int alg,
                                               unsigned int bits, Bytes publicKey,
                                               Length publicLength, Buffer wrapped,
                                               Length* wrappedLength, unsigned short* session) {
    const bool refused = session == nullptr || wrappedLength == nullptr || publicKey == nullptr;
    COSAPI_RET ret = skf::admit(guard(), refused, {publicLength});
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    protocol::appendBE32(data, alg);
    skf::appendEccKey(data, bits, publicKey, publicLength);
    const KeyApdu apdu =
        skf::rsaRequest(skf::INS_RSA_EXPORT_SESSION_KEY, 0, 0, data.data(), data.size(), true);
    KeyReply reply;
    skf::Bytes key;
    ret = command(dev, ctx, apdu, &reply);
    // The reply carries the session handle and the wrapped key together, so it is split first. The
    // handle goes to session, and only the key part goes on to handOut.
    if (ret == cosret::OK) {
        ret = skf::readWrappedSessionKey(reply.data, session, &key);
    }
    return skf::handOut(ret, key, wrapped, wrappedLength);
}

COSAPI_RET SKFCommandCore::RSAExportSessionKeyEx(void* dev, Ctx ctx, unsigned short app,
                                                 unsigned short con, unsigned short session,
                                                 unsigned int bits, Bytes publicKey,
                                                 Length publicLength, Buffer wrapped,
                                                 Length* wrappedLength) {
    const bool refused = publicKey == nullptr || wrappedLength == nullptr;
    COSAPI_RET ret = skf::admit(guard(), refused, {publicLength});
    if (ret != cosret::OK) {
        return ret;
    }
    skf::Bytes data = skf::containerData(app, con);
    skf::appendHandle(data, session);
    skf::appendEccKey(data, bits, publicKey, publicLength);
    // The session key already exists and is named by its handle, so the reply is the wrapped key
    // alone. Its expected length is that of the modulus: bits of 2048 gives 256 bytes.
    const KeyApdu apdu =
        skf::carryExpect(skf::INS_RSA_EXPORT_SESSION_KEY_EX, 0, data.data(), data.size(), bits / 8);
    KeyReply reply;
    ret = command(dev, ctx, apdu, &reply);
    return skf::handOut(ret, reply.data, wrapped, wrappedLength);
}

COSAPI_RET SKFCommandCore::extRSAPubKeyOperation(void* dev, Ctx ctx, unsigned int bits,
                                                 Bytes publicKey, Length publicLength, Bytes input,
                                                 Length inputLength, Buffer out,
                                                 Length* outLength) {
    const bool refused = outLength == nullptr || input == nullptr || publicKey == nullptr;
    COSAPI_RET ret = skf::admit(guard(), refused, {publicLength, inputLength});
    if (ret != cosret::OK) {
        return ret;
    }
    // No application or container handle goes in, since the public key itself travels in the
    // request.
    skf::Bytes data;
    skf::appendEccKey(data, bits, publicKey, publicLength);
    skf::appendCounted(data, input, inputLength);
    KeyReply reply;
    ret = command(dev, ctx,
                  skf::rsaRequest(skf::INS_EXT_RSA_PUBLIC, 0, 0, data.data(), data.size(), true),
                  &reply);
    return skf::handOut(ret, reply.data, out, outLength);
}

COSAPI_RET SKFCommandCore::extRSAPriKeyOperation(void* dev, Ctx ctx,
                                                 _COSAPI_SKF_RSAPRIVATEKEYBLOB* key, Bytes input,
                                                 Length inputLength, Buffer out,
                                                 Length* outLength) {
    // The null test on key must come before fitsRsaRecord, which is given key->bitLength; the
    // chain stops at the first true term.
    const bool refused = outLength == nullptr || input == nullptr || key == nullptr ||
                         !skf::fitsRsaRecord(key->bitLength);
    COSAPI_RET ret = skf::admit(guard(), refused, {inputLength});
    if (ret != cosret::OK) {
        return ret;
    }
    // Held in SecretBytes and not in skf::Bytes because this request contains the caller's private
    // key.
    skf::SecretBytes data;
    skf::privateKeyRequest(*key, input, inputLength, data);
    KeyReply reply;
    ret = command(dev, ctx,
                  skf::rsaRequest(skf::INS_EXT_RSA_PRIVATE, 0, 0, data.data(), data.size(), true),
                  &reply);
    // The result may be a deciphered secret: the caller's copy is the only one kept.
    ret = skf::handOut(ret, reply.data, out, outLength);
    skf::wipe(reply.data);
    return ret;
}

COSAPI_RET SKFCommandCore::sendCommand(void* dev, Ctx ctx, Bytes command, Length length,
                                       Buffer reply, Length* replyLength) {
    // The parameter named command hides the member function of that name in this method, so the
    // bytes go through rawExchange. A null reply gets past this test, a null replyLength does not.
    const COSAPI_RET ret = skf::admit(guard(), replyLength == nullptr || command == nullptr);
    return ret != cosret::OK ? ret : rawExchange(dev, ctx, command, length, reply, replyLength);
}

// Answers NOT_SUPPORTED whatever it is given and leaves reply and replyLength untouched, so a
// caller must not read them after this status.
COSAPI_RET SKFCommandCore::rawExchange(void*, Ctx, Bytes, Length, Buffer, Length*) {
    return cosret::NOT_SUPPORTED;
}
