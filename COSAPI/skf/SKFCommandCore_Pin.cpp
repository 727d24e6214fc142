/*
 * Verifies, changes, unlocks and queries the PINs of an application, and clears its secure state.
 * To prove a PIN, skf::pinKey makes a key from it and appendCryptogram adds a value made with that
 * key to the application data. verifyPin does this over a random challenge, while changePin and
 * unlockPin share sendPinChange, which does it over the new PIN's block.
 */
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFDeviceCommands.h"
#include "COSAPI/skf/SKFHostCrypto.h"

COSAPI_RET SKFCommandCore::verifyPin(void* dev, Ctx ctx, unsigned char type, unsigned short app,
                                     Bytes pin, Length pinLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && pin == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret == cosret::OK) {
        ret = checkPinType(type);
    }
    skf::SecretBytes key;
    // The PIN type and the key are settled before genRandom, so a bad type or PIN is refused
    // without asking for a challenge.
    if (ret == cosret::OK) {
        ret = skf::pinKey(pin, pinLength, key);
    }
    unsigned char random[skf::kChallengeLength];
    if (ret == cosret::OK) {
        ret = genRandom(dev, ctx, random, sizeof(random));
    }
    skf::Bytes data = skf::applicationData(app);
    if (ret == cosret::OK) {
        ret = appendCryptogram(dev, ctx, key, random, sizeof(random), data);
    }
    return ret != cosret::OK ? ret : command(dev, ctx, skf::verifyPinRequest(type, data), nullptr);
}

// Expects its caller to have run guard() and ruled out null PINs, as it does neither. The key made
// from authPin serves twice, for the cryptogram of the new PIN's block and for the MAC over the
// command, so both depend on the same PIN.
COSAPI_RET SKFCommandCore::sendPinChange(void* dev, Ctx ctx, unsigned char ins, unsigned char p2,
                                         unsigned short app, Bytes authPin, Length authLength,
                                         Bytes newPin, Length newLength) {
    skf::SecretBytes key;
    skf::SecretBytes block;
    COSAPI_RET ret = skf::pinKey(authPin, authLength, key);
    if (ret == cosret::OK) {
        ret = skf::pinBlock(newPin, newLength, block);
    }
    skf::Bytes data = skf::applicationData(app);
    // The cryptogram goes after the application handle already in data, and both PINs must have
    // been converted before it can be made.
    if (ret == cosret::OK) {
        ret = appendCryptogram(dev, ctx, key, block.data(), block.size(), data);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    return commandWithMac(dev, ctx, skf::kAlgSM4CBC, key.data(), key.size(), ins, p2, data);
}

COSAPI_RET SKFCommandCore::changePin(void* dev, Ctx ctx, unsigned char type, unsigned short app,
                                     Bytes oldPin, Length oldLength, Bytes newPin,
                                     Length newLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (oldPin == nullptr || newPin == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret == cosret::OK) {
        ret = checkPinType(type);
    }
    return ret != cosret::OK ? ret
                             : sendPinChange(dev, ctx, skf::INS_CHANGE_PIN, type, app, oldPin,
                                             oldLength, newPin, newLength);
}

COSAPI_RET SKFCommandCore::unlockPin(void* dev, Ctx ctx, unsigned short app, Bytes adminPin,
                                     Length adminLength, Bytes newPin, Length newLength) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && (adminPin == nullptr || newPin == nullptr)) {
        ret = cosret::ARGUMENTBAD;
    }
    // The admin PIN takes the place of the old one as authPin, and p2 is 0 where changePin sends
    // the PIN type.
    return ret != cosret::OK ? ret
                             : sendPinChange(dev, ctx, skf::INS_UNLOCK_PIN, 0, app, adminPin,
                                             adminLength, newPin, newLength);
}

COSAPI_RET SKFCommandCore::getPinInfo(void* dev, Ctx ctx, unsigned char type, unsigned short app,
                                      _COSAPI_SKF_PinInfo* info) {
    COSAPI_RET ret = guard();
    if (ret == cosret::OK && info == nullptr) {
        ret = cosret::ARGUMENTBAD;
    }
    if (ret == cosret::OK) {
        ret = checkPinType(type);
    }
    const skf::Bytes handle = skf::applicationData(app);
    KeyReply reply;
    if (ret == cosret::OK) {
        ret = command(dev, ctx, skf::pinInfoRequest(type, handle), &reply);
    }
    return ret != cosret::OK ? ret : skf::readPinInfo(reply.data, info);
}

COSAPI_RET SKFCommandCore::clearSecureState(void* dev, Ctx ctx, unsigned short app) {
    COSAPI_RET ret = guard();
    const skf::Bytes handle = skf::applicationData(app);
    return ret != cosret::OK ? ret
                             : command(dev, ctx, skf::clearSecureStateRequest(handle), nullptr);
}
