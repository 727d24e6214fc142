/*
 * Manages the device as a whole: its label, its information, its authentication key and its random
 * numbers. The methods share one path: guard() first, then the argument checks, then a request
 * built by an skf helper and sent through command(), so a refused call sends no request. Where the
 * key answers with data, a reader helper unpacks the reply after a successful command. Changing
 * the authentication key takes more steps, with encryption and a MAC from the host.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFDeviceCommands.h"
#include "COSAPI/skf/SKFHostCrypto.h"

COSAPI_RET SKFCommandCore::setLabel(void* dev, Ctx ctx, Bytes label, Length length) {
    COSAPI_RET ret = guard();
    if (ret != cosret::OK) {
        return ret;
    }
    if (label == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    // Checked before setLabelRequest sees the length. A null label is refused even when length is
    // 0.
    if (length > skf::kMaxLabelLength) {
        return cosret::DATA_LEN_ERROR;
    }
    return command(dev, ctx, skf::setLabelRequest(label, length), nullptr);
}

COSAPI_RET SKFCommandCore::getDevInfo(void* dev, Ctx ctx, _COSAPI_SKF_DevInfo* info) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && info == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::devInfoRequest(), &reply);
    }
    return ret != cosret::OK ? ret : skf::readDevInfo(reply.data, info);
}

// The algorithm selects P2, and one that devAuthP2 refuses ends the call before anything is sent.
// data goes to the request as the caller prepared it; nothing is enciphered here.
COSAPI_RET SKFCommandCore::devAuth(void* dev, Ctx ctx, unsigned int alg, Bytes data,
                                   Length length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && data == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    unsigned char p2 = 0;
    if (ret == cosret::OK) {
        ret = skf::devAuthP2(alg, &p2);
    }
    return ret != cosret::OK ? ret
                             : command(dev, ctx, skf::devAuthRequest(p2, data, length), nullptr);
}

// key does double duty: it enciphers newKey and then keys the MAC over the whole command.
COSAPI_RET SKFCommandCore::changeDevAuthKey(void* dev, Ctx ctx, unsigned int alg, Bytes key,
                                            Length keyLength, Bytes newKey, Length newKeyLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (key == nullptr || newKey == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    unsigned char p2 = 0;
    if (ret == cosret::OK) {
        ret = skf::devAuthP2(alg, &p2);
    }
    // The new key goes out as given, a whole number of blocks, without length or padding.
    unsigned long cryptLength = 0;
    if (ret == cosret::OK) {
        // With padded at 1 the size query returns newKeyLength itself, so a 16-byte key gives a
        // cryptLength of 16.
        ret = encryptCmd(dev, ctx, alg, key, keyLength, nullptr, 0, newKey, newKeyLength, nullptr,
                         &cryptLength, 1);
    }
    // Room for the MAC as well; never without storage, so an empty key is enciphered
    // (and refused), not taken for a size query.
    skf::Bytes data(cryptLength + skf::kMacLength);
    if (ret == cosret::OK) {
        ret = encryptCmd(dev, ctx, alg, key, keyLength, nullptr, 0, newKey, newKeyLength,
                         data.data(), &cryptLength, 1);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The spare MAC room has to go, because commandWithMac takes the size of data as the plain
    // length and adds the MAC itself.
    data.resize(cryptLength);
    return commandWithMac(dev, ctx, alg, key, keyLength, skf::INS_CHANGE_DEV_AUTH_KEY, p2, data);
}

// Hands the key bytes straight to the request builder, without the encryptCmd and commandWithMac
// steps of changeDevAuthKey.
COSAPI_RET SKFCommandCore::changeDevAuthKey_Plain(void* dev, Ctx ctx, Bytes key, Length length) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && key == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    return ret != cosret::OK ? ret
                             : command(dev, ctx, skf::plainDevAuthKeyRequest(key, length), nullptr);
}

// count sets the size of the request and is also the sole length given to readRandom, so out must
// have room for count bytes.
COSAPI_RET SKFCommandCore::genRandom(void* dev, Ctx ctx, Buffer out, unsigned long count) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && out == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::randomRequest(count), &reply);
    }
    return ret != cosret::OK ? ret : skf::readRandom(reply.data, count, out);
}
