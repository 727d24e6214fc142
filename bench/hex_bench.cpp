/*
 * Times encoding a 4096-byte buffer as hex text and decoding it again, through CommUtil and
 * through OpenSSL. Each pass decodes into the buffer it encoded from, so one pass's result is the
 * next one's input.
 */
#include <benchmark/benchmark.h>
#include <openssl/crypto.h>

#include <vector>

#include "COSAPI/DeviceIo/CommUtility/CommUtil.h"

// Hex dumps of device frames: text out and bytes back, per 4 KiB frame.
static void BM_HexRoundTrip(benchmark::State& state) {
    std::vector<unsigned char> bytes(4096, 0xA5);
    std::vector<char> text(2 * bytes.size() + 1);
    for (auto _ : state) {
        // Both lengths are passed by address, so they are set back to the full buffer sizes on
        // each pass.
        size_t textLength = text.size();
        CommUtil_Hex2String(bytes.data(), bytes.size(), text.data(), &textLength, 0);
        size_t length = bytes.size();
        CommUtil_String2Hex(text.data(), bytes.data(), &length);
        benchmark::DoNotOptimize(bytes.data());
    }
    // A round trip counts its 4096 bytes once, although they are both encoded and decoded.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_HexRoundTrip);

// The same round trip through OpenSSL's own hex helpers, for comparison.
static void BM_HexRoundTrip_OpenSSL(benchmark::State& state) {
    std::vector<unsigned char> bytes(4096, 0xA5);
    std::vector<char> text(2 * bytes.size() + 1);
    for (auto _ : state) {
        size_t textLength = 0;
        // A '\0' separator means none is written between the byte pairs, so the text needs 2 *
        // 4096 + 1 = 8193 characters with its terminator.
        OPENSSL_buf2hexstr_ex(text.data(), text.size(), &textLength, bytes.data(), bytes.size(),
                              '\0');
        size_t length = 0;
        OPENSSL_hexstr2buf_ex(bytes.data(), bytes.size(), &length, text.data(), '\0');
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_HexRoundTrip_OpenSSL);
