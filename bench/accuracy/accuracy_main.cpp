// Accuracy of the host-matching algorithm by the protocol of the public fingerprint
// verification competitions, adapted to the small sensor: every finger is enrolled
// from sensor-sized touches cut out of its first impressions and verified with touches
// of its other impressions (genuine) and of other fingers' (impostor).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/accuracy/AlgorithmRun.h"
#include "bench/accuracy/ErrorRates.h"
#include "bench/accuracy/PrintFolder.h"
#include "bench/accuracy/StageFigures.h"
#include "bench/accuracy/TouchCutter.h"
#include "emulator/synthetic/tool/ArgumentNumber.h"

namespace {

using accuracy::Bytes;
using accuracy::GreyImage;

struct Request {
    std::string folder;
    int sensor = 19;
    double pitch = 0;      // print pixels a raw cell; 0: the sensor's own
    double spread = 50.0;  // print pixels around the finger's centre
    unsigned touches = 16;
    unsigned enrolImpressions = 2;
    unsigned probes = 4;     // touches per genuine impression
    unsigned impostors = 1;  // touches per finger tried against every other finger
    uint64_t seed = 1;
    unsigned stages = 0;    // touch pairs an impression for the stage figures; 0: none
    unsigned learning = 0;  // verifications a finger with learning on; 0: none
    std::string det = "det.png";
};

constexpr unsigned kMaxCount = 1000;
constexpr double kMaxPitch = 16.0;
constexpr double kMaxSpread = 10000.0;
// Fingers are grouped into sources by their number's digits above the last two.
constexpr int kFingersPerSource = 100;
constexpr int kEnrolAttemptsPerTouch = 4;
constexpr int kDistributionBins = 20;

void printUsage() {
    std::fprintf(stderr,
                 "usage: trf-accuracy FOLDER [--sensor 19|29] [--touches N] "
                 "[--enrol-impressions N] [--probes N] [--impostors N] [--seed N] "
                 "[--pitch PIXELS] [--spread PIXELS] [--stages N] [--learning N] [--det FILE.png]\n"
                 "FOLDER holds 8-bit grey PGM impressions named <finger>_<impression>.pgm\n");
}

bool parseArguments(int argc, char** argv, Request& r) {
    const std::map<std::string, unsigned*> counts = {
        {"--touches", &r.touches}, {"--enrol-impressions", &r.enrolImpressions},
        {"--probes", &r.probes},   {"--impostors", &r.impostors},
        {"--stages", &r.stages},   {"--learning", &r.learning}};
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t value = 0;
        double real = 0;
        const auto count = counts.find(argument);
        if (count != counts.end() && fpsynth::parseArgumentNumber(next, kMaxCount, value) &&
            value > 0) {
            *count->second = static_cast<unsigned>(value);
        } else if (argument == "--sensor" && fpsynth::parseArgumentNumber(next, 1000, value) &&
                   accuracy::sensorSetup(static_cast<int>(value))) {
            r.sensor = static_cast<int>(value);
        } else if (argument == "--seed" && fpsynth::parseArgumentNumber(next, UINT64_MAX, value)) {
            r.seed = value;
        } else if (argument == "--pitch" && fpsynth::parseArgumentReal(next, kMaxPitch, real) &&
                   real > 0.0) {
            r.pitch = real;
        } else if (argument == "--spread" && fpsynth::parseArgumentReal(next, kMaxSpread, real)) {
            r.spread = real;
        } else if (argument == "--det" && next != nullptr) {
            r.det = next;
        } else if (argument.rfind("--", 0) != 0 && r.folder.empty()) {
            r.folder = argument;
            continue;
        } else {
            return false;
        }
        ++i;
    }
    return !r.folder.empty();
}

// One touch of a finger's impression made into a verify template.
struct Probe {
    int finger;
    bool impostor;  // also tried against every other finger
    Bytes verifyTemplate;
};

struct Tally {
    int enrolled = 0;
    int failedToEnrol = 0;
    int probeTouches = 0;
    int failedToCut = 0;
    int failedToExtract = 0;
    int refused = 0;
};

// Touches taken in turn from the finger's first impressions.
std::optional<Bytes> enrolFinger(accuracy::AlgorithmRun& run, const Request& r, int finger,
                                 const accuracy::FingerPrints& prints,
                                 const accuracy::SensorSetup& sensor) {
    std::vector<accuracy::TouchCutter> cutters;
    std::vector<std::mt19937_64> randoms;
    for (unsigned i = 0; i < r.enrolImpressions; ++i) {
        cutters.emplace_back(prints.impressions[i], sensor, r.spread);
        randoms.push_back(accuracy::touchRandom(r.seed, finger, prints.numbers[i]));
    }
    size_t turn = 0;
    return run.enrol(static_cast<int>(r.touches),
                     static_cast<int>(r.touches) * kEnrolAttemptsPerTouch, [&] {
                         const size_t i = turn++ % cutters.size();
                         return cutters[i].cut(randoms[i]);
                     });
}

void addProbes(accuracy::AlgorithmRun& run, const Request& r, int finger,
               const accuracy::FingerPrints& prints, const accuracy::SensorSetup& sensor,
               std::vector<Probe>& probes, Tally& tally) {
    for (size_t i = r.enrolImpressions; i < prints.impressions.size(); ++i) {
        const accuracy::TouchCutter cutter(prints.impressions[i], sensor, r.spread);
        std::mt19937_64 random = accuracy::touchRandom(r.seed, finger, prints.numbers[i]);
        for (unsigned t = 0; t < r.probes; ++t) {
            ++tally.probeTouches;
            std::optional<GreyImage> touch = cutter.cut(random);
            std::optional<Bytes> made = touch ? run.verifyTemplate(*touch) : std::nullopt;
            tally.failedToCut += touch ? 0 : 1;
            tally.failedToExtract += touch && !made ? 1 : 0;
            if (made) {
                const bool impostor = i == r.enrolImpressions && t < r.impostors;
                probes.push_back({finger, impostor, std::move(*made)});
            }
        }
    }
}

int sourceOf(int finger) {
    return finger / kFingersPerSource;
}

// The scores of one source's comparisons: both fingers of an impostor comparison from it.
struct Scores {
    std::vector<int> genuine;
    std::vector<int> impostor;
};

// Scores by source; the key -1 holds every comparison.
using SourceScores = std::map<int, Scores>;
constexpr int kEverySource = -1;

void compare(accuracy::AlgorithmRun& run, const std::map<int, Bytes>& templates,
             const std::vector<Probe>& probes, SourceScores& sources, Tally& tally) {
    for (const auto& [finger, stored] : templates) {
        std::vector<const Bytes*> tried;
        std::vector<const Probe*> whose;
        for (const Probe& probe : probes) {
            if (probe.finger == finger || probe.impostor) {
                tried.push_back(&probe.verifyTemplate);
                whose.push_back(&probe);
            }
        }
        const std::vector<int> scores = run.scores(stored, tried);
        for (size_t i = 0; i < scores.size(); ++i) {
            if (scores[i] < 0) {
                ++tally.refused;
                continue;
            }
            const bool same = whose[i]->finger == finger;
            (same ? sources[kEverySource].genuine : sources[kEverySource].impostor)
                .push_back(scores[i]);
            if (sourceOf(whose[i]->finger) == sourceOf(finger)) {
                Scores& own = sources[sourceOf(finger)];
                (same ? own.genuine : own.impostor).push_back(scores[i]);
            }
        }
    }
}

// Verifications of one source counted by their place in each user's sequence.
struct LearningTally {
    std::vector<int> tried;
    std::vector<int> learnt;  // accepted with learning on
    std::vector<int> fixed;   // accepted by the template as enrolled

    void add(const LearningTally& other) {
        tried.resize(other.tried.size());
        learnt.resize(other.tried.size());
        fixed.resize(other.tried.size());
        for (size_t v = 0; v < other.tried.size(); ++v) {
            tried[v] += other.tried[v];
            learnt[v] += other.learnt[v];
            fixed[v] += other.fixed[v];
        }
    }
};
constexpr unsigned kLearningBin = 10;

// A user's first verifications, each a new touch of the finger's later impressions in turn,
// with the template learning from accepted touches as the module lets it; beside them the
// same touches against the template as enrolled.
void learnFinger(accuracy::AlgorithmRun& run, const Request& r, int finger,
                 const accuracy::FingerPrints& prints, const accuracy::SensorSetup& sensor,
                 Bytes enrolled, LearningTally& tally) {
    std::vector<accuracy::TouchCutter> cutters;
    std::vector<std::mt19937_64> randoms;
    for (size_t i = r.enrolImpressions; i < prints.impressions.size(); ++i) {
        cutters.emplace_back(prints.impressions[i], sensor, r.spread);
        randoms.push_back(accuracy::touchRandom(r.seed + 1, finger, prints.numbers[i]));
    }
    Bytes stored = enrolled;
    for (unsigned v = 0; v < r.learning; ++v) {
        const size_t i = v % cutters.size();
        std::optional<GreyImage> touch = cutters[i].cut(randoms[i]);
        std::optional<Bytes> probe = touch ? run.verifyTemplate(*touch) : std::nullopt;
        ++tally.tried[v];
        if (probe) {
            Bytes asEnrolled = enrolled;
            tally.learnt[v] += run.verifyLearning(stored, *probe) ? 1 : 0;
            tally.fixed[v] += run.verifyLearning(asEnrolled, *probe) ? 1 : 0;
        }
    }
}

void reportLearning(const std::map<int, LearningTally>& sources) {
    for (const auto& [source, tally] : sources) {
        std::printf(
            source < 0 ? "genuine accept rate by verification, every source\n" : "\nsource %d\n",
            source);
        std::printf("verifications   learning on   as enrolled\n");
        for (size_t from = 0; from < tally.tried.size(); from += kLearningBin) {
            int tried = 0, learnt = 0, fixed = 0;
            const size_t to = std::min(tally.tried.size(), from + kLearningBin);
            for (size_t v = from; v < to; ++v) {
                tried += tally.tried[v];
                learnt += tally.learnt[v];
                fixed += tally.fixed[v];
            }
            std::printf("%4zu to %4zu   %9.1f %%   %9.1f %%   (%d)\n", from + 1, to,
                        tried > 0 ? 100.0 * learnt / tried : 0.0,
                        tried > 0 ? 100.0 * fixed / tried : 0.0, tried);
        }
    }
}

void printRate(const char* label, const accuracy::OperatingPoint& p) {
    std::printf("%-22s %7.3f %%  (FMR %.4f %%, threshold %d)\n", label, p.fnmr * 100.0,
                p.fmr * 100.0, p.threshold);
}

void reportHead(const Request& r, const accuracy::SensorSetup& sensor, const Tally& tally) {
    std::printf("sensor type %d, %u touches an enrolment from %u impression(s), seed %llu\n",
                r.sensor, r.touches, r.enrolImpressions, static_cast<unsigned long long>(r.seed));
    std::printf("raw cell pitch %.4f print pixels, touches within %.1f pixels of the centre\n",
                accuracy::rawPitch(sensor), r.spread);
    std::printf("fingers enrolled %d, failed to enrol %d\n", tally.enrolled, tally.failedToEnrol);
    std::printf("probe touches %d: not cut %d, not extracted %d; comparisons refused %d\n",
                tally.probeTouches, tally.failedToCut, tally.failedToExtract, tally.refused);
}

void report(const accuracy::ErrorRates& rates, int threshold) {
    std::printf("genuine comparisons %zu, impostor comparisons %zu (FMR resolution %.4f %%)\n",
                rates.genuine().size(), rates.impostor().size(),
                rates.impostor().empty() ? 100.0 : 100.0 / rates.impostor().size());
    printRate("FNMR at FMR 1 %", rates.fnmrAtFmr(0.01));
    printRate("FNMR at FMR 0.1 %", rates.fnmrAtFmr(0.001));
    printRate("FNMR at FMR 0.01 %", rates.fnmrAtFmr(0.0001));
    const accuracy::OperatingPoint eer = rates.equalErrorRate();
    std::printf("%-22s %7.3f %%  (threshold %d)\n", "EER", eer.fmr * 100.0, eer.threshold);
    const accuracy::OperatingPoint own = rates.at(threshold);
    std::printf("at the algorithm's threshold %d: FNMR %.3f %%, FMR %.4f %%\n", threshold,
                own.fnmr * 100.0, own.fmr * 100.0);
    const auto zero = std::upper_bound(rates.genuine().begin(), rates.genuine().end(), 0);
    std::printf("genuine comparisons scoring 0: %.3f %%\n",
                rates.genuine().empty() ? 0.0
                                        : 100.0 * (zero - rates.genuine().begin()) /
                                              static_cast<double>(rates.genuine().size()));
}

// Every comparison, then each source on its own when there are more than one.
const accuracy::ErrorRates* reportSources(const SourceScores& sources, int threshold,
                                          std::vector<accuracy::ErrorRates>& kept) {
    kept.reserve(sources.size());
    for (const auto& [source, scores] : sources) {
        kept.emplace_back(scores.genuine, scores.impostor);
        if (source == kEverySource) {
            report(kept.back(), threshold);
            std::printf("\nscore distributions\n");
            kept.back().printDistributions(stdout, kDistributionBins);
        } else if (sources.size() > 2) {
            std::printf("\nsource %d (fingers %d to %d)\n", source, source * kFingersPerSource,
                        source * kFingersPerSource + kFingersPerSource - 1);
            report(kept.back(), threshold);
        }
    }
    return &kept.front();
}

}  // namespace

int main(int argc, char** argv) {
    Request r;
    if (!parseArguments(argc, argv, r)) {
        printUsage();
        return 2;
    }
    std::map<int, accuracy::FingerPrints> fingers;
    std::vector<std::string> skipped;
    if (!accuracy::readPrintFolder(r.folder, fingers, skipped)) {
        std::fprintf(stderr, "cannot read the folder %s\n", r.folder.c_str());
        return 1;
    }
    for (const std::string& line : skipped) {
        std::fprintf(stderr, "skipped %s\n", line.c_str());
    }
    const accuracy::SensorSetup own = *accuracy::sensorSetup(r.sensor);
    const accuracy::SensorSetup sensor =
        r.pitch > 0.0 ? *accuracy::withRawPitch(own, r.pitch) : own;
    accuracy::AlgorithmRun run(r.sensor);
    if (!run.started()) {
        std::fprintf(stderr, "the algorithm does not start for sensor type %d\n", r.sensor);
        return 1;
    }
    if (r.stages > 0) {
        for (const auto& [source, tally] : accuracy::measureStages(
                 fingers, sensor, r.spread, r.enrolImpressions, r.stages, r.seed)) {
            std::printf(
                source < 0 ? "stage figures, every source\n" : "\nstage figures, source %d\n",
                source);
            tally.print(stdout);
        }
        return 0;
    }
    if (r.learning > 0) {
        std::map<int, LearningTally> sources;
        for (const auto& [finger, prints] : fingers) {
            std::optional<Bytes> enrolled = prints.impressions.size() > r.enrolImpressions
                                                ? enrolFinger(run, r, finger, prints, sensor)
                                                : std::nullopt;
            LearningTally own{std::vector<int>(r.learning), std::vector<int>(r.learning),
                              std::vector<int>(r.learning)};
            if (enrolled) {
                learnFinger(run, r, finger, prints, sensor, *enrolled, own);
            }
            for (int source : {kEverySource, sourceOf(finger)}) {
                sources[source].add(own);
            }
        }
        reportLearning(sources);
        return 0;
    }
    Tally tally;
    std::map<int, Bytes> templates;
    std::vector<Probe> probes;
    for (const auto& [finger, prints] : fingers) {
        if (prints.impressions.size() <= r.enrolImpressions) {
            std::fprintf(stderr, "finger %d: too few impressions, left out\n", finger);
            continue;
        }
        std::optional<Bytes> enrolled = enrolFinger(run, r, finger, prints, sensor);
        if (enrolled) {
            templates.emplace(finger, std::move(*enrolled));
        }
        ++(enrolled ? tally.enrolled : tally.failedToEnrol);
        addProbes(run, r, finger, prints, sensor, probes, tally);
    }
    SourceScores sources;
    sources[kEverySource];
    compare(run, templates, probes, sources, tally);
    reportHead(r, sensor, tally);
    std::vector<accuracy::ErrorRates> kept;
    const accuracy::ErrorRates* all = reportSources(sources, run.threshold(), kept);
    if (!accuracy::writePng(r.det, accuracy::drawDetCurve(*all))) {
        std::fprintf(stderr, "cannot write %s\n", r.det.c_str());
        return 1;
    }
    std::printf("\nDET curve: %s\n", r.det.c_str());
    return 0;
}
