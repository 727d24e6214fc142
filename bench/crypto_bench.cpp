/*
 * Times SM4-CBC encryption and SHA-256 hashing of one shared constant buffer, each through a
 * CommUtil call and again through OpenSSL's EVP interface. The direct versions create and free
 * their context inside the timed loop, so that allocation counts towards their time. Every
 * benchmark ends in CountBytes, which makes the rates comparable as bytes per second.
 */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil_Crypto.h"

// The one-call utilities against the same EVP calls made directly, 100 KiB each.
namespace {

constexpr size_t kInputLength = 100 * 1024;
const std::vector<unsigned char> kInput(kInputLength, 0x5A);
const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                                0xFE, 0xDC, 0xBA, 0x98, 0x76, 0x54, 0x32, 0x10};
const unsigned char kIv[16] = {};

void CountBytes(benchmark::State& state) {
    // Only input bytes count, so the padding block that SM4 adds does not raise the rate.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kInputLength);
}

void BM_Sm4Cbc_CommUtil(benchmark::State& state) {
    // 102400 bytes are exactly 6400 blocks, and padding then adds a whole block more, so the
    // ciphertext takes 102416 bytes.
    std::vector<unsigned char> out(kInputLength + 16);
    for (auto _ : state) {
        size_t length = 0;
        CommUtil_sm4_cbc(kKey, kIv, kInput.data(), kInput.size(), out.data(), &length, 1, 1);
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}
BENCHMARK(BM_Sm4Cbc_CommUtil);

void BM_Sm4Cbc_DirectEvp(benchmark::State& state) {
    std::vector<unsigned char> out(kInputLength + 16);
    for (auto _ : state) {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        int updateLength = 0;
        int finalLength = 0;
        EVP_CipherInit_ex2(ctx, EVP_sm4_cbc(), kKey, kIv, 1, nullptr);
        EVP_CIPHER_CTX_set_padding(ctx, 1);
        EVP_CipherUpdate(ctx, out.data(), &updateLength, kInput.data(),
                         static_cast<int>(kInput.size()));
        // The update emits the 102400 bytes of whole blocks and the final call writes the 16-byte
        // padding block right behind them, hence the offset by updateLength.
        EVP_CipherFinal_ex(ctx, out.data() + updateLength, &finalLength);
        EVP_CIPHER_CTX_free(ctx);
        benchmark::DoNotOptimize(out.data());
    }
    CountBytes(state);
}
BENCHMARK(BM_Sm4Cbc_DirectEvp);

void BM_Sha256_CommUtil(benchmark::State& state) {
    unsigned char digest[32];
    for (auto _ : state) {
        // Set again on each pass because the call receives its address and may change it.
        size_t length = sizeof(digest);
        CommUtil_sha256(kInput.data(), kInput.size(), digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    CountBytes(state);
}
BENCHMARK(BM_Sha256_CommUtil);

void BM_Sha256_DirectEvp(benchmark::State& state) {
    unsigned char digest[32];
    for (auto _ : state) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned int length = 0;
        EVP_DigestInit_ex2(ctx, EVP_sha256(), nullptr);
        EVP_DigestUpdate(ctx, kInput.data(), kInput.size());
        EVP_DigestFinal_ex(ctx, digest, &length);
        EVP_MD_CTX_free(ctx);
        benchmark::DoNotOptimize(digest);
    }
    CountBytes(state);
}
BENCHMARK(BM_Sha256_DirectEvp);

}  // namespace
