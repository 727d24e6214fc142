#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/Touch.h"

// One whole print of the default size: orientation model, ridge growth, skin and grey levels.
static void BM_SyntheticFinger(benchmark::State& state) {
    uint64_t seed = 1;
    for (auto _ : state) {
        std::optional<fpsynth::Finger> finger = fpsynth::makeFinger(seed++);
        benchmark::DoNotOptimize(finger);
    }
}
BENCHMARK(BM_SyntheticFinger)->Unit(benchmark::kMillisecond);

// One touch of a sensor (argument: the sensor type) from a finger grown beforehand.
static void BM_SyntheticTouch(benchmark::State& state) {
    const fpsynth::Finger finger = *fpsynth::makeFinger(1);
    const fpsynth::SensorGeometry sensor =
        *fpsynth::sensorGeometry(static_cast<int>(state.range(0)));
    uint64_t seed = 1;
    for (auto _ : state) {
        std::optional<fpsynth::Touch> touch = fpsynth::takeTouch(finger, seed++, sensor);
        benchmark::DoNotOptimize(touch);
    }
}
BENCHMARK(BM_SyntheticTouch)->Arg(19)->Arg(29)->Unit(benchmark::kMicrosecond);
