// The Secure Device Connection Protocol commands of a secure module.
//
// What this emulated module computes (the host side of the tests checks the same):
//   model signature   ECDSA-P256(model key, SHA-256(device public key))
//   device signature  ECDSA-P256(device key, SHA-256(firmware hash || firmware public key))
//   firmware hash     SHA-256 of the module's version text
//   shared secret     X of ECDH-P256(firmware key, host public key)
//   master secret     KDF(shared secret, "master secret", host random || device random)
//   MAC key           KDF(master secret, "application keys", nothing)
//   KDF(key, label, context) = HMAC-SHA-256(key, 00000001 || label || 00 || context || 00000100)
//   connect MAC       HMAC(MAC key, "connect" || device random || model certificate ||
//                          device public key || firmware public key || firmware hash ||
//                          model signature || device signature)
//   reconnect answer  HMAC(MAC key, "reconnect" || host's 32 bytes)
//   identify answer   enrolment id || HMAC(MAC key, "identify" || host nonce || enrolment id)
// Device and firmware keys are new for every emulated module. A slot's finger kind in the
// secure list is 1 for a template committed under an enrolment id, 2 for one enrolled
// without, 0 for an empty slot.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>
#include <openssl/rand.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"
#include "COSAPI/DeviceIo/CommUtility/ec/CommUtil_EC.h"
#include "COSAPI/management/WBFFamilyValues.h"
#include "emulator/module/CommandFamilies.h"
#include "emulator/module/FingerprintFamily.h"
#include "emulator/module/ModuleEmulator.h"

namespace emu {

namespace {

constexpr uint8_t kCmdConnect = 0xD1;
constexpr uint8_t kCmdReconnect = 0xD2;
constexpr uint8_t kCmdEnrollBegin = 0xD3;
constexpr uint8_t kCmdEnrollCommit = 0xD4;
constexpr uint8_t kCmdIdentifyConfirm = 0xD6;
constexpr uint8_t kCmdSecureList = 0xD7;
constexpr uint8_t kCmdState = 0xF1;

constexpr size_t kRandomSize = 32;
constexpr size_t kScalarSize = 32;
constexpr size_t kPointSize = 65;  // 04 || X || Y
constexpr size_t kDigestSize = 32;
constexpr size_t kSignatureSize = 64;
constexpr uint8_t kCommittedKind = 1;
constexpr uint8_t kPlainKind = 2;

Bytes textBytes(const char* text) {
    return Bytes(text, text + std::char_traits<char>::length(text));
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes sha256(const Bytes& data) {
    Bytes digest(kDigestSize);
    size_t length = digest.size();
    CommUtil_sha256(data.data(), data.size(), digest.data(), &length);
    return digest;
}

Bytes hmac(const Bytes& key, const Bytes& data) {
    Bytes mac(kDigestSize);
    size_t length = mac.size();
    CommUtil_hmac_sha256(key.data(), static_cast<int>(key.size()), data.data(), data.size(),
                         mac.data(), &length);
    return mac;
}

// One 256-bit block of the counter-mode KDF.
Bytes kdf(const Bytes& key, const char* label, const Bytes& context) {
    return hmac(key, join({{0, 0, 0, 1}, textBytes(label), {0}, context, {0, 0, 1, 0}}));
}

struct KeyPair {
    Bytes privateKey;  // 32 bytes
    Bytes publicKey;   // 04 || X || Y
};

KeyPair newKeyPair() {
    KeyPair pair{Bytes(kScalarSize), Bytes(kPointSize)};
    size_t length = kPointSize - 1;
    while (RAND_bytes(pair.privateKey.data(), kScalarSize) != 1 ||
           CommUtil_ec_private2public_ex(commutil::EC_CURVE_P256, pair.privateKey.data(),
                                         kScalarSize, pair.publicKey.data() + 1,
                                         &length) != commutil::COMMUTIL_OK) {
        length = kPointSize - 1;
    }
    pair.publicKey[0] = 0x04;
    return pair;
}

Bytes sign(const Bytes& privateKey, const Bytes& digest) {
    Bytes signature(kSignatureSize);
    size_t length = signature.size();
    CommUtil_ec_signature_ex(commutil::EC_CURVE_P256, privateKey.data(), privateKey.size(), nullptr,
                             0, digest.data(), digest.size(), signature.data(), &length);
    return signature;
}

// X of privateKey * point; empty when the point is not an uncompressed P-256 point.
Bytes ecdh(const Bytes& privateKey, const Bytes& point) {
    std::unique_ptr<EC_GROUP, decltype(&EC_GROUP_free)> group(
        EC_GROUP_new_by_curve_name(NID_X9_62_prime256v1), EC_GROUP_free);
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> peer(EC_POINT_new(group.get()),
                                                             EC_POINT_free);
    std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)> shared(EC_POINT_new(group.get()),
                                                               EC_POINT_free);
    std::unique_ptr<BIGNUM, decltype(&BN_clear_free)> scalar(
        BN_bin2bn(privateKey.data(), static_cast<int>(privateKey.size()), nullptr), BN_clear_free);
    std::unique_ptr<BIGNUM, decltype(&BN_free)> x(BN_new(), BN_free);
    Bytes secret(kScalarSize);
    if (point.size() != kPointSize || point[0] != 0x04 || !group || !peer || !shared || !scalar ||
        !x ||
        EC_POINT_oct2point(group.get(), peer.get(), point.data(), point.size(), nullptr) != 1 ||
        EC_POINT_mul(group.get(), shared.get(), nullptr, peer.get(), scalar.get(), nullptr) != 1 ||
        EC_POINT_get_affine_coordinates(group.get(), shared.get(), x.get(), nullptr, nullptr) !=
            1 ||
        BN_bn2binpad(x.get(), secret.data(), static_cast<int>(secret.size())) < 0) {
        return {};
    }
    return secret;
}

// The keystream the firmware scrambles a connect answer with while certificate
// protection is on: successive SHA-256 states from the seed, one per 32 bytes, up to
// the block that ends the answer, which stays clear.
void scramble(Bytes& answer) {
    Bytes state = sha256(
        Bytes(std::begin(wbf_family::kCertProtectSeed), std::end(wbf_family::kCertProtectSeed)));
    for (size_t block = 0; kDigestSize * (block + 1) < answer.size(); ++block) {
        state = sha256(state);
        for (size_t i = 0; i < kDigestSize; ++i) {
            answer[kDigestSize * block + i] ^= state[i];
        }
    }
}

CommandResult refuse() {
    return CommandResult::answer(status::COMMON_ERROR);
}

// The module's SDCP half: its keys, the secret of the last connect and the enrolment ids.
class SecureModule {
  public:
    explicit SecureModule(ModuleEmulator& module) : m_module(module) {
        const std::string version = module.identity().versionText;
        m_firmwareHash = sha256(Bytes(version.begin(), version.end()));
        m_deviceKey = newKeyPair();
        m_firmwareKey = newKeyPair();
        const Bytes modelKey(std::begin(wbf_family::kSecureModelPrivateKey),
                             std::end(wbf_family::kSecureModelPrivateKey));
        m_modelSignature = sign(modelKey, sha256(m_deviceKey.publicKey));
        m_deviceSignature =
            sign(m_deviceKey.privateKey, sha256(join({m_firmwareHash, m_firmwareKey.publicKey})));
    }

    CommandResult connect(const Bytes& data) {
        const Bytes hostRandom(data.begin(), data.begin() + std::min(data.size(), kRandomSize));
        const Bytes secret = ecdh(
            m_firmwareKey.privateKey,
            data.size() > kRandomSize ? Bytes(data.begin() + kRandomSize, data.end()) : Bytes());
        Bytes deviceRandom(kRandomSize);
        if (hostRandom.size() != kRandomSize || secret.empty() ||
            RAND_bytes(deviceRandom.data(), kRandomSize) != 1) {
            return refuse();
        }
        const Bytes cert(std::begin(wbf_family::kSecureModelCert),
                         std::end(wbf_family::kSecureModelCert));
        const Bytes signedPart =
            join({deviceRandom, cert, m_deviceKey.publicKey, m_firmwareKey.publicKey,
                  m_firmwareHash, m_modelSignature, m_deviceSignature});
        std::lock_guard<std::mutex> lock(m_mutex);
        m_macKey = kdf(kdf(secret, "master secret", join({hostRandom, deviceRandom})),
                       "application keys", {});
        m_enrollNonce.reset();
        m_matched.reset();
        Bytes answer =
            join({{static_cast<uint8_t>(kRandomSize)},
                  deviceRandom,
                  {static_cast<uint8_t>(cert.size() >> 8), static_cast<uint8_t>(cert.size())},
                  cert,
                  m_deviceKey.publicKey,
                  m_firmwareKey.publicKey,
                  m_firmwareHash,
                  m_modelSignature,
                  m_deviceSignature,
                  hmac(m_macKey, join({textBytes("connect"), signedPart}))});
        if (m_certProtect) {
            scramble(answer);
        }
        return CommandResult::answer(status::OK, answer);
    }

    CommandResult reconnect(const Bytes& data) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_macKey.empty() || data.size() != kRandomSize) {
            return refuse();
        }
        return CommandResult::answer(status::OK,
                                     hmac(m_macKey, join({textBytes("reconnect"), data})));
    }

    CommandResult enrollBegin() {
        Bytes nonce(kRandomSize);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_macKey.empty() || RAND_bytes(nonce.data(), kRandomSize) != 1) {
            return refuse();
        }
        m_enrollNonce = nonce;
        m_enrolled.reset();
        return CommandResult::answer(status::OK, nonce);
    }

    // The template of the enrolment finished since the begin takes the host's id.
    CommandResult enrollCommit(const Bytes& id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_macKey.empty() || !m_enrollNonce || !m_enrolled || id.size() != kDigestSize) {
            return refuse();
        }
        m_ids[*m_enrolled] = id;
        m_enrollNonce.reset();
        m_enrolled.reset();
        return CommandResult::answer(status::OK);
    }

    // Names the enrolment of the last match once.
    CommandResult identifyConfirm(const Bytes& nonce) {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto id = m_matched ? m_ids.find(*m_matched) : m_ids.end();
        if (m_macKey.empty() || nonce.size() != kRandomSize || id == m_ids.end()) {
            return refuse();
        }
        m_matched.reset();
        return CommandResult::answer(
            status::OK,
            join({id->second, hmac(m_macKey, join({textBytes("identify"), nonce, id->second}))}));
    }

    CommandResult list() {
        const std::map<uint16_t, std::string> slots = m_module.fingers().slots();
        Bytes kinds(m_module.identity().slotIndexEnd + 1u, 0);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& slot : slots) {
            if (slot.first < kinds.size()) {
                kinds[slot.first] = m_ids.count(slot.first) != 0 ? kCommittedKind : kPlainKind;
            }
        }
        return CommandResult::answer(status::OK, kinds);
    }

    // Notes what a state answer reports: a finished enrolment (its slot) or a match
    // (slot and score). A new template has no id until it is committed.
    void observeState(const CommandResult& result) {
        if (!result.reply || result.reply->first != status::OK) {
            return;
        }
        const Bytes& data = result.reply->second;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (data.size() == 2) {
            m_enrolled = static_cast<uint16_t>((data[0] << 8) | data[1]);
            m_ids.erase(*m_enrolled);
        } else if (data.size() == 4) {
            m_matched = static_cast<uint16_t>((data[0] << 8) | data[1]);
        }
    }

    void setCertProtect(bool on) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_certProtect = on;
    }

  private:
    ModuleEmulator& m_module;
    Bytes m_firmwareHash;
    KeyPair m_deviceKey;
    KeyPair m_firmwareKey;
    Bytes m_modelSignature;
    Bytes m_deviceSignature;

    std::mutex m_mutex;
    Bytes m_macKey;  // empty until the first connect
    std::optional<Bytes> m_enrollNonce;
    std::optional<uint16_t> m_enrolled;
    std::optional<uint16_t> m_matched;
    std::map<uint16_t, Bytes> m_ids;
    bool m_certProtect = false;
};

}  // namespace

void installSecureFamily(ModuleEmulator& module) {
    auto secure = std::make_shared<SecureModule>(module);
    ModuleCore& core = module.core();
    core.setHandler(kCmdConnect, [secure](const Bytes& data) { return secure->connect(data); });
    core.setHandler(kCmdReconnect, [secure](const Bytes& data) { return secure->reconnect(data); });
    core.setHandler(kCmdEnrollBegin, [secure](const Bytes&) { return secure->enrollBegin(); });
    core.setHandler(kCmdEnrollCommit,
                    [secure](const Bytes& data) { return secure->enrollCommit(data); });
    core.setHandler(kCmdIdentifyConfirm,
                    [secure](const Bytes& data) { return secure->identifyConfirm(data); });
    core.setHandler(kCmdSecureList, [secure](const Bytes&) { return secure->list(); });
    ModuleCore::Handler state = core.handler(kCmdState);
    core.setHandler(kCmdState, [secure, state](const Bytes& data) {
        CommandResult result = state(data);
        secure->observeState(result);
        return result;
    });
    module.commands().addVerb("cert-protect", [secure](const std::vector<std::string>& args) {
        if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) {
            return std::string("error usage: cert-protect on|off");
        }
        secure->setCertProtect(args[0] == "on");
        return std::string("ok");
    });
}

}  // namespace emu
