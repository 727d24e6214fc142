/*
 * Times wrapping a command into a module frame and unwrapping a reply, each with and without
 * encryption, and the SM4-CBC cipher by itself as a baseline. channelKey supplies the shared key
 * settings, or null for the plain channel. The unwrap benchmark first builds its input with
 * wrapCmd, so both directions have to use the same settings.
 */
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstring>
#include <vector>

#include "COSAPI/protocol/CmdCryptParam.h"
#include "COSAPI/protocol/CmdProtocal_WBFKey.h"

// USB module frames around 4 KiB bodies: framing a command and unframing a
// reply, on a plain channel and under the SM4-CBC channel key.
namespace {

constexpr size_t kBodySize = 4096;

const CmdCryptParam* channelKey(bool encrypted) {
    static CmdCryptParam crypt;
    // The key pointer doubles as the sign that the static settings are filled, so this runs on the
    // first call only, even when that call asks for the plain channel.
    if (!crypt.m_key) {
        // Both buffers are 128 zeroed bytes, of which the first 16 are filled and declared by the
        // lengths below.
        crypt.m_key.reset(new unsigned char[128]());
        crypt.m_iv.reset(new unsigned char[128]());
        std::memset(crypt.m_key.get(), 0x3C, 16);
        std::memset(crypt.m_iv.get(), 0xA5, 16);
        crypt.m_keyLen = 16;
        crypt.m_ivLen = 16;
    }
    return encrypted ? &crypt : nullptr;
}

void BM_ModuleWrap(benchmark::State& state) {
    const CmdCryptParam* crypt = channelKey(state.range(0) != 0);
    const std::vector<unsigned char> data(kBodySize - 1, 0x5A);
    CmdSet_SModule command;
    command.compose(0x31, data.data(), data.size());
    CmdProtocal_WBFKey protocal;
    // The 64 bytes beyond the body leave room for what wrapCmd adds.
    std::vector<unsigned char> frame(kBodySize + 64);
    for (auto _ : state) {
        ProtocalParam_WBFKey param;
        // Restored on each pass because wrapCmd receives its address and writes the frame length
        // there.
        unsigned long len = frame.size();
        if (protocal.wrapCmd(crypt, &param, &command, frame.data(), &len) != cosret::OK) {
            state.SkipWithError("wrap failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodySize);
}
BENCHMARK(BM_ModuleWrap)->Arg(0)->Arg(1)->ArgName("sm4");

void BM_ModuleUnwrap(benchmark::State& state) {
    const CmdCryptParam* crypt = channelKey(state.range(0) != 0);
    const std::vector<unsigned char> data(kBodySize - 1, 0x5A);
    CmdSet_SModule asReply;
    asReply.compose(0x00, data.data(), data.size());
    CmdProtocal_WBFKey protocal;
    ProtocalParam_WBFKey param;
    std::vector<unsigned char> frame(kBodySize + 64);
    unsigned long len = frame.size();
    // Wrapped once outside the loop; len then holds the frame length that each unwrapCmd call is
    // given.
    protocal.wrapCmd(crypt, &param, &asReply, frame.data(), &len);
    CmdSet_SModule reply;
    reply.resetInData();
    for (auto _ : state) {
        ProtocalParam_WBFKey replyParam;
        // The reply object is reused, so its length is put back to the full buffer size before
        // each call.
        reply.m_inDataLen = CmdSet::kInDataSize;
        if (protocal.unwrapCmd(crypt, &replyParam, frame.data(), len, &reply) != cosret::OK) {
            state.SkipWithError("unwrap failed");
            break;
        }
        benchmark::DoNotOptimize(reply.m_inData.get());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodySize);
}
BENCHMARK(BM_ModuleUnwrap)->Arg(0)->Arg(1)->ArgName("sm4");

// The cipher alone on the same body, through one reused context: what the framing
// costs beyond it is the framing's own.
void BM_RawSm4Cbc(benchmark::State& state) {
    const std::vector<unsigned char> body(kBodySize, 0x5A);
    std::vector<unsigned char> out(kBodySize + 16);
    const CmdCryptParam* crypt = channelKey(true);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    for (auto _ : state) {
        int updateLength = 0;
        int finalLength = 0;
        // Initialising again on each pass puts the IV back, so every pass does equal work. The
        // benchmark argument is the direction, 1 to encrypt and 0 to decrypt.
        EVP_CipherInit_ex2(ctx, EVP_sm4_cbc(), crypt->m_key.get(), crypt->m_iv.get(),
                           state.range(0), nullptr);
        // 4096 bytes are 256 whole blocks, so no padding is needed. When decrypting, the constant
        // body is not real ciphertext, and a padding check in the final call would normally reject
        // it.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        EVP_CipherUpdate(ctx, out.data(), &updateLength, body.data(),
                         static_cast<int>(body.size()));
        EVP_CipherFinal_ex(ctx, out.data() + updateLength, &finalLength);
        benchmark::DoNotOptimize(out.data());
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kBodySize);
}
BENCHMARK(BM_RawSm4Cbc)->Arg(1)->Arg(0)->ArgName("encrypt");

}  // namespace
