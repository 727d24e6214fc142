/*
 * Times matching one probe against ten synthetic templates, with one g3_match_enroll call for
 * each. Enrolled generates the data once: every template collects varied touches of its own
 * finger, and the probe is a further touch of finger 0. Template 0 is therefore the genuine match
 * and the other nine are different fingers.
 */
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "algorithm/api/g3_sensor_config.h"
#include "algorithm/match/g3_match.h"
#include "unit/algorithm/synthetic_features_util.h"

// One verification's matching: a probe against the enrolled templates of ten
// fingers, sixteen views each, on the host-matching sensor's settings.
namespace {

constexpr int kFingers = 10;
constexpr int kViews = 16;
constexpr int kPoints = 80;

struct Enrolled {
    g3_option option{};
    std::vector<feature_util::Enroll> templates;
    feature_util::Set probe;

    Enrolled() {
        g3api_set_opt(19, &option);
        // The fixed seed makes runs repeatable. Everything draws from this one generator, so an
        // added or reordered draw changes all the data after it.
        std::mt19937 rng(2024);
        feature_util::Set first;
        for (int f = 0; f < kFingers; ++f) {
            feature_util::Set finger = synthetic::finger(rng, kPoints);
            feature_util::Enroll ef(g3_alloc_enroll_feature(kViews));
            for (int v = 0; v < kViews; ++v) {
                // release() gives up the smart pointer's hold and leaves the view to the template.
                // view_count serves as the write index and ends at the 16 views requested.
                ef->views[ef->view_count++] =
                    synthetic::touchOf(finger.get(), rng, touch(rng)).release();
            }
            templates.push_back(std::move(ef));
            // Finger 0 is moved out only after its views are made, because the probe is derived
            // from it later.
            if (f == 0) {
                first = std::move(finger);
            }
        }
        probe = synthetic::touchOf(first.get(), rng, touch(rng));
    }

    static synthetic::Touch touch(std::mt19937& rng) {
        synthetic::Touch t;
        // The cast comes before the subtraction, as an unsigned value would wrap: a remainder of 7
        // gives -13. The range is -20 to 20, and -10 to 10 for the shifts.
        t.rotation = static_cast<int>(rng() % 41) - 20;
        t.dx = static_cast<int>(rng() % 21) - 10;
        t.dy = static_cast<int>(rng() % 21) - 10;
        t.flipped_bits = 8;
        t.dropped = 10;
        t.added = 10;
        return t;
    }
};

void BM_MatchProbeAgainstTenTemplatesOfSixteenViews(benchmark::State& state) {
    static Enrolled enrolled;
    int genuine = 0;
    for (auto _ : state) {
        for (int f = 0; f < kFingers; ++f) {
            int score = 0;
            g3_match_enroll(enrolled.templates[static_cast<size_t>(f)].get(), enrolled.probe.get(),
                            nullptr, &enrolled.option, &score);
            // Keeps only template 0's score, for the counter.
            genuine = f == 0 ? score : genuine;
            benchmark::DoNotOptimize(score);
        }
    }
    state.counters["genuine_score"] = genuine;
}
BENCHMARK(BM_MatchProbeAgainstTenTemplatesOfSixteenViews)->Unit(benchmark::kMillisecond);

}  // namespace
