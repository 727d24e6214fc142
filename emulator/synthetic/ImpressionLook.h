#ifndef EMULATOR_SYNTHETIC_IMPRESSIONLOOK_H
#define EMULATOR_SYNTHETIC_IMPRESSIONLOOK_H

#include <optional>

#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/SkinLook.h"
#include "emulator/synthetic/SynthRandom.h"
#include "emulator/synthetic/ValueNoise.h"

namespace fpsynth {

// How far one impression of a finger may differ from another in the state of the skin, drawn
// anew for every touch. All zero (the default): every impression shows the skin alike.
struct ImpressionVariation {
    // Moisture, drawn evenly in [-1, 1] unless given: wet skin (above 0) widens the ridges and
    // smudges, dry skin (below 0) thins them and breaks their ink.
    std::optional<double> moisture;
    // Ridge width change at full moisture, print pixels, over the whole impression.
    double ridgeWidth = 0;
    // A further change from place to place (a smooth field about 40 pixels across), up to this
    // many print pixels either way.
    double localRidgeWidth = 0;
    // Share of the ridge ink that a fine grain breaks off at most, on fully dry skin.
    double dryBreaks = 0;
    // Share of the print asked to lie under smudges (blobs about 25 pixels across where the
    // valleys fill in and the contrast falls) on fully wet skin. The smoothed noise behind
    // the blobs gathers near 0, so less is smudged: 0.33 gives about 24 % any smudge, 12 %
    // full smudge.
    double smudges = 0;
    // The darkness of the ridges is scaled by a factor drawn evenly in [contrastMin, 1].
    double contrastMin = 1.0;
    // Wave length of the elastic distortion, print pixels, 1.5 to 3 times this; 0: the
    // sensor's extent.
    double distortionWave = 0;
};

// What real impressions of one finger differ by, as measured on real prints: ridges up to
// 1.5 pixels wider or thinner (0.75 more from place to place), half the ink broken on dry
// skin, smudges asked over a third of a fully wet print (about a quarter is smudged at
// all), contrast down to 55 %, waves of 375 to 750 pixels.
ImpressionVariation realImpressionVariation();

// The skin of one impression: drawn from its seed over a finger's print.
class ImpressionLook {
  public:
    ImpressionLook() = default;
    ImpressionLook(const ImpressionVariation& variation, const Finger& finger, Random& random);

    // The pressure's look at a print point of this impression, and the share of ink kept.
    PressureLook at(const PressureLook& pressure, double x, double y, double& inkKept) const;

  private:
    bool m_varied = false;
    double m_threshold = 0;  // shift of the ink threshold over the whole impression
    double m_localThreshold = 0;
    double m_breaks = 0;
    double m_smudgeLevel = 2.0;  // noise above this is smudge
    double m_contrast = 1.0;
    ValueNoise m_width;
    ValueNoise m_grain;
    ValueNoise m_smudge;
};

}  // namespace fpsynth

#endif
