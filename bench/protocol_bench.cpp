#include <benchmark/benchmark.h>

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
    if (!crypt.m_key) {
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
    std::vector<unsigned char> frame(kBodySize + 64);
    for (auto _ : state) {
        ProtocalParam_WBFKey param;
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
    protocal.wrapCmd(crypt, &param, &asReply, frame.data(), &len);
    CmdSet_SModule reply;
    reply.resetInData();
    for (auto _ : state) {
        ProtocalParam_WBFKey replyParam;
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

}  // namespace
