/*
 * Runs hashes and MACs on the key, either in one call or as init, update and final. The running
 * state is not held here, so the init call has to come before the steps that build on it. Hash
 * steps meet in hashStep, which sends the input and hands out the reply. MAC calls name their
 * session key by application, container and key handle and go through cipherSetUp and keyStep,
 * with the instruction code telling the steps apart. destroySessionKey names the key by the same
 * three handles.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFEccCommands.h"
#include "COSAPI/skf/SKFSessionCommands.h"

COSAPI_RET SKFCommandCore::digestInit(void* dev, Ctx ctx, unsigned int hash, unsigned int bits,
                                      Bytes publicKey, Length publicLength, Bytes id,
                                      Length idLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK) {
        ret = checkHashAlg(hash);
    }
    // The key and the ID go only as a pair.
    const bool identified = publicKey != nullptr && id != nullptr;
    // Tested before the fields are copied into the request. Without the pair the lengths are
    // ignored, since neither field is sent.
    if (ret == cosret::OK && identified && !skf::fieldsFit({publicLength, idLength})) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // Stays empty unless both pointers were given. A public key without an ID, or the reverse,
    // therefore starts a plain digest and raises no error.
    skf::Bytes data;
    if (identified) {
        skf::appendEccKey(data, bits, publicKey, publicLength);
        skf::appendCounted(data, id, idLength);
    }
    const KeyApdu apdu = skf::sessionRequest(skf::INS_DIGEST_INIT, skf::digestInitP2(hash), data);
    return command(dev, ctx, apdu, nullptr);
}

// Hashes the whole input in one command. The second argument of skf::afterGuard states what must
// hold, so it is true when the pointers are good.
COSAPI_RET SKFCommandCore::digest(void* dev, Ctx ctx, unsigned int hash, Bytes in, Length inLength,
                                  Buffer out, Length* outLength) {
    COSAPI_RET ret = skf::afterGuard(guard(), outLength != nullptr && in != nullptr);
    if (ret == cosret::OK) {
        ret = checkHashAlg(hash);
    }
    // The block length is not used afterwards. The lookup is there for its return code, which
    // turns away an algorithm getAlgBlockLen refuses.
    unsigned long block = 0;
    if (ret == cosret::OK) {
        ret = getAlgBlockLen(hash, &block);
    }
    return ret != cosret::OK ? ret
                             : hashStep(dev, ctx, skf::INS_DIGEST, in, inLength, out, outLength);
}

// Returns no hash: the null outLength tells hashStep to pass back the command's result and leave
// the reply alone.
COSAPI_RET SKFCommandCore::digestUpdate(void* dev, Ctx ctx, Bytes in, Length inLength) {
    const COSAPI_RET ret = skf::afterGuard(guard(), in != nullptr);
    return ret != cosret::OK
               ? ret
               : hashStep(dev, ctx, skf::INS_DIGEST_UPDATE, in, inLength, nullptr, nullptr);
}

// A null input with a length would hash bytes that are not there: refused.
COSAPI_RET SKFCommandCore::digestFinal(void* dev, Ctx ctx, unsigned int hash, Bytes in,
                                       Length inLength, Buffer out, Length* outLength) {
    COSAPI_RET ret = skf::afterGuard(guard(), outLength != nullptr);
    if (ret == cosret::OK) {
        ret = checkHashAlg(hash);
    }
    unsigned long block = 0;
    if (ret == cosret::OK) {
        ret = getAlgBlockLen(hash, &block);
    }
    // A null input with length 0 stays valid and closes the hash with no further data.
    if (ret == cosret::OK && in == nullptr && inLength != 0) {
        ret = cosret::ARGUMENTBAD;
    }
    return ret != cosret::OK
               ? ret
               : hashStep(dev, ctx, skf::INS_DIGEST_FINAL, in, inLength, out, outLength);
}

// Common path of digest, digestUpdate and digestFinal, which differ here in ins and in whether
// they want output. The length is checked before the input is copied. The room in out plays no
// part until the reply has arrived, so by then the command has already run on the key.
COSAPI_RET SKFCommandCore::hashStep(void* dev, Ctx ctx, unsigned char ins, Bytes in,
                                    Length inLength, Buffer out, Length* outLength) {
    if (!skf::fieldsFit({inLength})) {
        return cosret::DATA_LEN_ERROR;
    }
    skf::Bytes data;
    protocol::appendBytes(data, in, inLength);
    KeyReply reply;
    const KeyApdu apdu = skf::sessionRequest(static_cast<skf::SessionIns>(ins), 0, data);
    const COSAPI_RET ret = command(dev, ctx, apdu, &reply);
    return outLength == nullptr ? ret : skf::handOut(ret, reply.data, out, outLength);
}

// Shares cipherSetUp with other set-ups and differs by its instruction code; it makes no checks of
// its own, so arguments are left to cipherSetUp.
COSAPI_RET SKFCommandCore::macInit(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                   unsigned short key, unsigned int alg, Bytes iv, Length ivLength,
                                   unsigned int padding, unsigned int feedbackBits) {
    return cipherSetUp(dev, ctx, skf::INS_MAC_INIT, app, con, key, alg, iv, ivLength, padding,
                       feedbackBits);
}

// The condition after the instruction code tells keyStep whether the required pointers are
// present. mac needs both an input and a place for the output length.
COSAPI_RET SKFCommandCore::mac(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                               unsigned short key, Bytes in, Length inLength, Buffer out,
                               Length* outLength) {
    return keyStep(dev, ctx, skf::INS_MAC, in != nullptr && outLength != nullptr, app, con, key, in,
                   inLength, out, outLength);
}

// The two nulls at the end stand for no output, as in digestUpdate.
COSAPI_RET SKFCommandCore::macUpdate(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                     unsigned short key, Bytes in, Length inLength) {
    return keyStep(dev, ctx, skf::INS_MAC_UPDATE, in != nullptr, app, con, key, in, inLength,
                   nullptr, nullptr);
}

// Only outLength is demanded here, so the last step may come without input.
COSAPI_RET SKFCommandCore::macFinal(void* dev, Ctx ctx, unsigned short app, unsigned short con,
                                    unsigned short key, Bytes in, Length inLength, Buffer out,
                                    Length* outLength) {
    return keyStep(dev, ctx, skf::INS_MAC_FINAL, outLength != nullptr, app, con, key, in, inLength,
                   out, outLength);
}

COSAPI_RET SKFCommandCore::destroySessionKey(void* dev, Ctx ctx, unsigned short app,
                                             unsigned short con, unsigned short key) {
    const COSAPI_RET ret = guard();
    // Built even if guard() refused, which does no harm: the bytes reach the key only through
    // command(), and that waits for OK.
    const skf::Bytes data = skf::keyHandles(app, con, key);
    return ret != cosret::OK
               ? ret
               : command(dev, ctx, skf::sessionRequest(skf::INS_DESTROY_SESSION_KEY, 0, data),
                         nullptr);
}
