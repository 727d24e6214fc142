/*
 * Plays the host in an SDCP handshake, using OpenSSL to verify what the device sends. The
 * constructor draws a nonce and a P-256 key pair, hello packs the nonce and public key into the
 * host's message, and check follows the reply from certificates through signatures to the MAC. A
 * reply that passes leaves its derived key in m_macKey, which mac uses afterwards, so check must
 * succeed before mac. One object has to serve the whole exchange, because its nonce and private
 * key enter the derivation.
 */
#include "tests/unit/fpmodule/SecureHost.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/hmac.h>
#include <openssl/param_build.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <cstring>

namespace securetest {

namespace {

// Turns an OpenSSL free function into a deleter type, so that early returns release their objects
// too.
template <typename T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using Certificate = std::unique_ptr<X509, Deleter<X509, X509_free>>;

// The terminating zero is left out; kdf adds its own zero byte after the label.
Bytes bytesOf(const char* text) {
    return Bytes(text, text + std::strlen(text));
}

// No lengths or separators go between the parts, so their order alone decides what gets hashed.
Bytes concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

Bytes sha256(const Bytes& data) {
    Bytes digest(32);
    unsigned int length = 0;
    EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

Bytes hmacSha256(const Bytes& key, const Bytes& data) {
    Bytes mac(32);
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data.data(), data.size(),
         mac.data(), &length);
    return mac;
}

// NIST SP 800-108 counter mode with HMAC-SHA-256, one 256-bit block.
Bytes kdf(const Bytes& key, const char* label, const Bytes& context) {
    // The input is the block counter 1 in four bytes, the label, a zero byte, the context, and the
    // output length in bits, where 0, 0, 1, 0 is 256.
    return hmacSha256(key, concat({{0, 0, 0, 1}, bytesOf(label), {0}, context, {0, 0, 1, 0}}));
}

Certificate certificate(const _COSAPI_DATA_BLOB* blob) {
    const unsigned char* p = blob->data;
    Certificate cert(d2i_X509(nullptr, &p, static_cast<long>(blob->length)));
    // d2i_X509 moves p past what it parsed, so a certificate followed by extra bytes is refused.
    return p == blob->data + blob->length ? std::move(cert) : nullptr;
}

// A P-256 public key from an uncompressed point.
Key pointKey(const Bytes& point) {
    std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>> build(
        OSSL_PARAM_BLD_new());
    OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0);
    // The builder keeps only a pointer to the point, which must stay alive until the parameters
    // are built below.
    OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                     point.size());
    std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM, OSSL_PARAM_free>> params(
        OSSL_PARAM_BLD_to_param(build.get()));
    KeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata_init(context.get()) != 1 ||
        EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
        return nullptr;
    }
    return Key(key);
}

// ECDSA over a digest, the signature as r || s.
bool verifies(EVP_PKEY* key, const Bytes& digest, const Bytes& rawSignature) {
    // Accepting a null key lets check pass on the result of pointKey directly; a point that
    // OpenSSL refused then counts as a failed signature.
    if (key == nullptr || rawSignature.size() != 64) {
        return false;
    }
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // The signature takes ownership of both numbers, so freeing sig frees them as well.
    ECDSA_SIG_set0(sig, BN_bin2bn(rawSignature.data(), 32, nullptr),
                   BN_bin2bn(rawSignature.data() + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // EVP_PKEY_verify expects the DER form, so r and s are encoded again. With der null, OpenSSL
    // allocates the buffer, which is released below.
    const int derLength = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    KeyContext context(EVP_PKEY_CTX_new(key, nullptr));
    const bool ok = derLength > 0 && EVP_PKEY_verify_init(context.get()) == 1 &&
                    EVP_PKEY_verify(context.get(), der, static_cast<size_t>(derLength),
                                    digest.data(), digest.size()) == 1;
    OPENSSL_free(der);
    return ok;
}

}  // namespace

// A missing blob becomes empty bytes, so it fails a later comparison instead of being
// dereferenced.
Bytes blobBytes(const _COSAPI_DATA_BLOB* blob) {
    return blob == nullptr ? Bytes() : Bytes(blob->data, blob->data + blob->length);
}

// An uncompressed P-256 point takes 65 bytes: a marker byte and two coordinates of 32 bytes.
SecureHost::SecureHost()
    : random(32),
      publicKey(65),
      m_key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free) {
    RAND_bytes(random.data(), static_cast<int>(random.size()));
    size_t length = 0;
    EVP_PKEY_get_octet_string_param(m_key.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY,
                                    publicKey.data(), publicKey.size(), &length);
    publicKey.resize(length);
}

_COSAPI_SDCP_Handshake_Host* SecureHost::hello() const {
    _COSAPI_SDCP_Handshake_Host* host = nullptr;
    COSAPI_SDCP_Handshake_Host_New(random.data(), random.size(), publicKey.data(), publicKey.size(),
                                   &host);
    return host;
}

// Returns the name of the first step that fails. The order matters, since each step relies on a
// key that an earlier one vouched for: the model key signs the device key, and the device key
// signs the firmware hash and key.
std::string SecureHost::check(const _COSAPI_SDCP_Handshake_Device& device) {
    const Certificate second = certificate(device.secondCACertificate);
    const Certificate first = certificate(device.firstCACertificate);
    // The second CA signs the first, and the first signs the model certificate. An unreadable
    // certificate gives the same answer as a bad signature.
    if (!second || !first || X509_verify(first.get(), X509_get0_pubkey(second.get())) != 1) {
        return "first CA certificate";
    }
    const Certificate model = certificate(device.modelCertificate);
    if (!model || X509_verify(model.get(), X509_get0_pubkey(first.get())) != 1) {
        return "model certificate";
    }
    const Bytes deviceKey = blobBytes(device.devicePublicKey);
    const Bytes firmwareKey = blobBytes(device.firmwarePublicKey);
    const Bytes firmwareHash = blobBytes(device.firmwareHash);
    if (!verifies(X509_get0_pubkey(model.get()), sha256(deviceKey),
                  blobBytes(device.modelSignature))) {
        return "model signature";
    }
    if (!verifies(pointKey(deviceKey).get(), sha256(concat({firmwareHash, firmwareKey})),
                  blobBytes(device.deviceSignature))) {
        return "device signature";
    }
    const Key peer = pointKey(firmwareKey);
    KeyContext derive(EVP_PKEY_CTX_new(m_key.get(), nullptr));
    Bytes secret(32);
    size_t secretLength = secret.size();
    // A failed key agreement is reported as "MAC" too, since no MAC key can be derived without it.
    if (!peer || EVP_PKEY_derive_init(derive.get()) != 1 ||
        EVP_PKEY_derive_set_peer(derive.get(), peer.get()) != 1 ||
        EVP_PKEY_derive(derive.get(), secret.data(), &secretLength) != 1) {
        return "MAC";
    }
    const Bytes deviceRandom = blobBytes(device.deviceNonce);
    // The inner call binds the shared secret to both nonces, the host's first; the outer call
    // derives the MAC key from that with an empty context.
    const Bytes key =
        kdf(kdf(secret, "master secret", concat({random, deviceRandom})), "application keys", {});
    // Both sides must join these fields in the same order, or the MACs differ.
    const Bytes expected = hmacSha256(
        key, concat({bytesOf("connect"), deviceRandom, blobBytes(device.modelCertificate),
                     deviceKey, firmwareKey, firmwareHash, blobBytes(device.modelSignature),
                     blobBytes(device.deviceSignature)}));
    if (expected != blobBytes(device.mac)) {
        return "MAC";
    }
    // Set only after every step has passed; a failed check leaves the earlier key in place.
    m_macKey = key;
    return "";
}

Bytes SecureHost::mac(const char* label, const std::vector<Bytes>& parts) const {
    std::vector<Bytes> all{bytesOf(label)};
    all.insert(all.end(), parts.begin(), parts.end());
    return hmacSha256(m_macKey, concat(all));
}

}  // namespace securetest
