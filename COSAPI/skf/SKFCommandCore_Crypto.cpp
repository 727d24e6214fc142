/*
 * Enciphers command data and computes command MACs on the host, then sends the finished command to
 * the key. encryptCmd and doCmdMAC can be called twice: with a null output buffer they report the
 * size needed, with a buffer they do the work. commandWithMac serializes a command, has doCmdMAC
 * build a MAC from a challenge fetched from the key, appends it and sends the result straight
 * away. appendCryptogram uses encryptCmd in the same two steps to add an enciphered field to a
 * command's data.
 */
#include <algorithm>
#include <cstring>

#include "COSAPI/protocol/CmdSet_UKeyEx.h"
#include "COSAPI/skf/SKFCommandCore.h"
#include "COSAPI/skf/SKFDeviceCommands.h"
#include "COSAPI/skf/SKFHostCrypto.h"

namespace {

// The serialized form of `apdu`, as the extended-length command set writes it.
COSAPI_RET serializeApdu(const KeyApdu& apdu, skf::Bytes& out) {
    // The first serialize call has no buffer and yields the length; the second writes into out at
    // that size. A failure while composing or measuring leaves out untouched.
    CmdSet_UKeyEx set;
    COSAPI_RET ret = composeKeyApdu(set, apdu);
    unsigned long length = 0;
    if (ret == cosret::OK) {
        ret = set.serialize(nullptr, &length);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    out.assign(length, 0);
    return set.serialize(out.data(), &length);
}

}  // namespace

// Runs on the host, so the device and context go unused. With padded at 0 the data is first framed
// by skf::commandBlock; otherwise the caller's bytes are enciphered as they stand. For example, 16
// bytes with padded at 1 and *outLength at 8 set *outLength to 16 and return BUFFER_TOO_SMALL.
COSAPI_RET SKFCommandCore::encryptCmd(void*, Ctx, unsigned int alg, Bytes key, Length keyLength,
                                      Bytes iv, Length ivLength, Bytes data, Length dataLength,
                                      Buffer out, Length* outLength, unsigned char padded) {
    if (outLength == nullptr) {
        return cosret::ARGUMENTBAD;
    }
    unsigned long blockLength = 0;
    unsigned long needed = dataLength;
    if (padded == 0) {
        COSAPI_RET ret = getAlgBlockLen(alg, &blockLength);
        if (ret != cosret::OK) {
            return ret;
        }
        if (dataLength > skf::kMaxFieldLength) {
            return cosret::DATA_LEN_ERROR;
        }
        needed = skf::commandBlockLength(dataLength, blockLength);
    }
    // A size query ends here, before the key is looked at, so its OK says nothing about whether
    // the key is usable.
    if (out == nullptr || *outLength < needed) {
        *outLength = needed;
        return out == nullptr ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    // Declared outside the branch because data may point into it until sm4ById has returned.
    skf::SecretBytes block;
    if (padded == 0) {
        COSAPI_RET ret = skf::commandBlock(data, dataLength, blockLength, block);
        if (ret != cosret::OK) {
            return ret;
        }
        data = block.data();
    }
    // needed doubles as the input length, so commandBlock must deliver as many bytes as
    // commandBlockLength announced.
    COSAPI_RET ret = skf::sm4ById(alg, key, keyLength, iv, ivLength, data, needed, out);
    if (ret == cosret::OK) {
        *outLength = needed;
    }
    return ret;
}

// Asks the key for a challenge only when the caller brings a buffer of at least kMacLength bytes.
// A size query reports kMacLength before the secret and the command are checked.
COSAPI_RET SKFCommandCore::doCmdMAC(void* dev, Ctx ctx, unsigned int alg, Bytes key,
                                    Length keyLength, Bytes command, Length commandLength,
                                    Buffer out, Length* outLength) {
    COSAPI_RET ret = guard();
    unsigned long blockLength = 0;
    if (ret == cosret::OK) {
        ret = outLength == nullptr ? cosret::ARGUMENTBAD : getAlgBlockLen(alg, &blockLength);
    }
    if (ret != cosret::OK) {
        return ret;
    }
    if (blockLength < skf::kMacLength) {
        return cosret::ARGUMENTBAD;
    }
    if (out == nullptr || *outLength < skf::kMacLength) {
        *outLength = skf::kMacLength;
        return out == nullptr ? cosret::OK : cosret::BUFFER_TOO_SMALL;
    }
    // Refused before the challenge, so a bad call costs the key nothing.
    ret = skf::checkSecret(key, keyLength);
    if (ret == cosret::OK) {
        ret = skf::checkMacCommand(command, commandLength);
    }
    KeyReply challenge;
    if (ret == cosret::OK) {
        ret = this->command(dev, ctx, skf::randomRequest(skf::kChallengeLength), &challenge);
    }
    // A shorter reply would make the copy into iv read past its end.
    if (ret == cosret::OK && challenge.data.size() < skf::kChallengeLength) {
        ret = cosret::RECEIVE_DATA_INVALID;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    // The challenge fills the front of the IV and the rest stays zero. The copy relies on
    // kChallengeLength being no larger than this buffer.
    skf::Bytes iv(std::max<unsigned long>(blockLength, skf::kKeyLength), 0);
    std::memcpy(iv.data(), challenge.data.data(), skf::kChallengeLength);
    const skf::Bytes input = skf::macInput(command, commandLength, blockLength);
    if ((alg & skf::kClassSM4) == 0) {
        return cosret::NOT_SUPPORTED;
    }
    ret = skf::sm4CbcMac(key, iv, input, blockLength, out);
    if (ret == cosret::OK) {
        *outLength = skf::kMacLength;
    }
    return ret;
}

// data is both input and output: it comes in as the plain field and ends up with the MAC behind
// it. Callers must not reuse it as the plain field afterwards, even on failure, since it may
// already have grown.
COSAPI_RET SKFCommandCore::commandWithMac(void* dev, Ctx ctx, unsigned int alg, Bytes key,
                                          Length keyLength, unsigned char ins, unsigned char p2,
                                          skf::Bytes& data) {
    KeyApdu apdu = KeyApdu::carry(skf::kClaMac, ins, 0, data.data(), data.size());
    apdu.p2 = p2;
    skf::Bytes serialized;
    unsigned long macLength = 0;
    COSAPI_RET ret = skf::checkLengths(apdu);
    if (ret == cosret::OK) {
        ret = serializeApdu(apdu, serialized);
    }
    if (ret == cosret::OK) {
        // This size query costs no challenge, so data that leaves no room for the MAC is refused
        // before the key is asked for one.
        ret = doCmdMAC(dev, ctx, alg, key, keyLength, serialized.data(), serialized.size(), nullptr,
                       &macLength);
    }
    if (ret == cosret::OK && data.size() + macLength > skf::kMaxFieldLength) {
        ret = cosret::DATA_LEN_ERROR;
    }
    if (ret != cosret::OK) {
        return ret;
    }
    const size_t plainLength = data.size();
    data.resize(plainLength + macLength);
    // The challenge is fetched inside this call and the command follows directly. Keep other
    // commands to the key out of the gap between them.
    ret = doCmdMAC(dev, ctx, alg, key, keyLength, serialized.data(), serialized.size(),
                   data.data() + plainLength, &macLength);
    if (ret != cosret::OK) {
        return ret;
    }
    data.resize(plainLength + macLength);
    // Growing data may have moved its storage, so the old pointer can't be kept, and the length
    // must now count the MAC. The MAC itself covers serialized, which was made before the MAC was
    // added.
    apdu.data = data.data();
    apdu.lc = data.size();
    return command(dev, ctx, apdu, nullptr);
}

// Enciphers plain in ECB mode, hence the null IV, and puts the result behind what data already
// holds. plain must not point into data, because the resize may move that storage between the two
// encryptCmd calls.
COSAPI_RET SKFCommandCore::appendCryptogram(void* dev, Ctx ctx, const skf::SecretBytes& key,
                                            const unsigned char* plain, unsigned long length,
                                            skf::Bytes& data) {
    unsigned long cryptLength = 0;
    COSAPI_RET ret = encryptCmd(dev, ctx, skf::kAlgSM4ECB, key.data(), key.size(), nullptr, 0,
                                plain, length, nullptr, &cryptLength, 0);
    if (ret != cosret::OK) {
        return ret;
    }
    const size_t start = data.size();
    data.resize(start + cryptLength);
    ret = encryptCmd(dev, ctx, skf::kAlgSM4ECB, key.data(), key.size(), nullptr, 0, plain, length,
                     data.data() + start, &cryptLength, 0);
    data.resize(start + cryptLength);
    return ret;
}
