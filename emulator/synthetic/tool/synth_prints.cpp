// Writes synthetic whole prints and sensor touches to a folder as PGM files: <finger>.pgm for
// each whole print and <finger>_<impression>.pgm for each touch, or with --whole for each
// whole-print impression (the finger pressed again: placement, pressure, distortion, the
// skin's moisture, contrast and smudges, and noise drawn anew) as the accuracy evaluation
// reads them; --steady leaves the skin as it is in every impression.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/SynthRandom.h"
#include "emulator/synthetic/Touch.h"
#include "emulator/synthetic/tool/ArgumentNumber.h"

namespace {

struct Request {
    std::string folder;
    unsigned fingers = 10;
    unsigned impressions = 8;
    int sensorType = 29;
    uint64_t seed = 1;
    bool whole = false;
    bool steady = false;  // impressions without the skin's variation
};

// Also keeps impression numbers well within an int, which fileName needs because it gives negative
// numbers a meaning of their own.
constexpr unsigned kMaxCount = 100000;

void printUsage() {
    std::fprintf(stderr,
                 "usage: synth-prints FOLDER [--fingers N] [--impressions N] [--sensor 19|29] "
                 "[--seed N] [--whole] [--steady]\n");
}

// Options and the folder may come in any order, and a repeated option replaces the earlier value.
// An option whose value is absent or refused matches no branch but the last and fails the whole
// parse, as does a second folder.
bool parseArguments(int argc, char** argv, Request& request) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // Null after the last argument, which parseArgumentNumber refuses.
        const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
        uint64_t value = 0;
        if (argument == "--whole" || argument == "--steady") {
            (argument == "--whole" ? request.whole : request.steady) = true;
            continue;
        }
        if (argument == "--fingers" && fpsynth::parseArgumentNumber(next, kMaxCount, value)) {
            request.fingers = static_cast<unsigned>(value);
        } else if (argument == "--impressions" &&
                   fpsynth::parseArgumentNumber(next, kMaxCount, value)) {
            request.impressions = static_cast<unsigned>(value);
        } else if (argument == "--sensor" && fpsynth::parseArgumentNumber(next, 1000, value) &&
                   fpsynth::sensorGeometry(static_cast<int>(value))) {
            request.sensorType = static_cast<int>(value);
        } else if (argument == "--seed" && fpsynth::parseArgumentNumber(next, UINT64_MAX, value)) {
            request.seed = value;
        } else if (argument.rfind("--", 0) != 0 && request.folder.empty()) {
            request.folder = argument;
            continue;
        } else {
            return false;
        }
        // Steps over the value an option has just used. Flags and the folder take no value and
        // leave the loop body earlier.
        ++i;
    }
    return !request.folder.empty();
}

// A negative impression names the whole print: finger 7 gives /007.pgm, and its impression 3 gives
// /007_03.pgm. The widths are minimums, so larger numbers make the name longer and are not cut.
std::string fileName(const std::string& folder, unsigned finger, int impression) {
    char name[64];
    if (impression < 0) {
        std::snprintf(name, sizeof name, "/%03u.pgm", finger);
    } else {
        std::snprintf(name, sizeof name, "/%03u_%02d.pgm", finger, impression);
    }
    return folder + name;
}

// A window the size of the print, so that an impression shows the whole finger.
fpsynth::SensorGeometry wholePrint(const fpsynth::Finger& finger) {
    // At pitch 1 a cell is one print pixel. takeTouch refuses sides above 1024, so larger prints
    // would fail here.
    return {finger.image.width, finger.image.height, 1.0};
}

// The finger's seed comes from the request's seed and each impression's seed from the finger's.
// With the other options unchanged, asking for more fingers or impressions therefore leaves the
// earlier images as they were.
bool writeFinger(const Request& request, unsigned index, const fpsynth::SensorGeometry& sensor) {
    const uint64_t fingerSeed = fpsynth::seedOf(request.seed, index);
    const std::optional<fpsynth::Finger> finger = fpsynth::makeFinger(fingerSeed);
    if (!finger || !fpsynth::writePgm(fileName(request.folder, index, -1), finger->image)) {
        return false;
    }
    for (unsigned impression = 0; impression < request.impressions; ++impression) {
        fpsynth::TouchOptions options =
            request.steady ? fpsynth::TouchOptions{} : fpsynth::variedTouchOptions();
        // A share of 1 makes takeTouch cover the whole window, so no sensor edge cuts the finger.
        options.wholeCoverageShare = request.whole ? 1.0 : options.wholeCoverageShare;
        const std::optional<fpsynth::Touch> touch =
            fpsynth::takeTouch(*finger, fpsynth::seedOf(fingerSeed, impression),
                               request.whole ? wholePrint(*finger) : sensor, options);
        // The first failure ends the finger, and the images already written stay in the folder.
        if (!touch ||
            !fpsynth::writePgm(fileName(request.folder, index, static_cast<int>(impression)),
                               touch->image)) {
            return false;
        }
    }
    // Printed only once all of the finger's images are written, so a listed finger is complete.
    std::printf("%03u %s\n", index, fpsynth::patternName(finger->pattern));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Request request;
    if (!parseArguments(argc, argv, request)) {
        printUsage();
        // Wrong arguments end with status 2, a failure to create or write with status 1.
        return 2;
    }
    // mkdir makes only the last part of the path, so the parent must exist. A path that already
    // exists is accepted.
    if (mkdir(request.folder.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "cannot create %s: %s\n", request.folder.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // The dereference relies on parseArguments, which stores a type only after sensorGeometry has
    // found it, and on the default type being a known one.
    const fpsynth::SensorGeometry sensor = *fpsynth::sensorGeometry(request.sensorType);
    for (unsigned index = 0; index < request.fingers; ++index) {
        if (!writeFinger(request, index, sensor)) {
            std::fprintf(stderr, "cannot write the prints of finger %u into %s\n", index,
                         request.folder.c_str());
            return 1;
        }
    }
    return 0;
}
