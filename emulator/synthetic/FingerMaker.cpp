/*
 * Draws a whole synthetic print from a seed, in layers that build on one another. The plan fixes
 * the geometry, the outline radius bounds it, and the kernel map tells the ridge growth which
 * angle and period to use at a pixel. Skin and contact follow from the same radius, pores then
 * thin the skin where ridges are strong, and the image is rendered last from all three maps. Every
 * map is row-major with the size of the image. Within a stream the order of the draws is part of
 * the result, so moving one changes the finger of a seed.
 */
#include <algorithm>
#include <cmath>

#include "emulator/synthetic/Finger.h"
#include "emulator/synthetic/RidgeFilterBank.h"
#include "emulator/synthetic/RidgeGrowth.h"
#include "emulator/synthetic/SkinLook.h"
#include "emulator/synthetic/StableMath.h"

namespace fpsynth {

namespace {

// Each part of a finger draws from its own stream, so that a change to one part leaves the
// others as they were.
enum Stream : uint64_t { kPlan = 1, kRidgeNoise, kOutline, kSkin, kPores, kImageNoise };

// Ridges grow a little beyond the outline, so that its edge cuts whole ridges.
constexpr double kGrowthReach = 1.08;
// Width of the contact ramp in outline units: contact is 0 at radius 1, a half at 0.98 and full
// from 0.96 inwards.
constexpr double kEdgeWidth = 0.04;
constexpr double kMiddlePressure = 0.5;

// Index of a pixel in the image and in the maps. It checks no bounds, and finger.image.width must
// be set before the first call.
size_t at(const Finger& finger, int x, int y) {
    return static_cast<size_t>(y) * finger.image.width + x;
}

// Distance from the centre in units of the outline (1 on the edge), with a ragged edge.
std::vector<float> outlineRadius(const FingerPlan& plan, int width, int height, Random& random) {
    // The ragged noise is added to the radius itself, so ridges, skin and contact all follow the
    // same uneven edge.
    const ValueNoise ragged(random, width, height, 35.0);
    std::vector<float> radius(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (x - plan.centreX) / plan.semiAxisX;
            const double v = (y - plan.centreY) / plan.semiAxisY;
            radius[static_cast<size_t>(y) * width + x] =
                static_cast<float>(std::sqrt(u * u + v * v) + 0.025 * ragged.at(x, y));
        }
    }
    return radius;
}

// Chooses for each pixel the filter that fits the plan's ridge angle and period there. Pixels
// beyond the growth reach keep kNoKernel, which marks them as having no filter.
std::vector<uint16_t> kernelMap(const FingerPlan& plan, const std::vector<float>& radius, int width,
                                int height) {
    const RidgeFilterBank& bank = RidgeFilterBank::instance();
    std::vector<uint16_t> kernels(radius.size(), kNoKernel);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (radius[i] <= kGrowthReach) {
                kernels[i] = static_cast<uint16_t>(
                    bank.indexOf(ridgeAngle(plan, x, y), ridgePeriodAt(plan, x, y)));
            }
        }
    }
    return kernels;
}

// Contact inside the outline; skin thins towards the edge (lighter pressure there), in dry
// patches (where a fine grain breaks the ridges) and a little everywhere.
void fillSkin(Finger& finger, const std::vector<float>& radius, Random& random) {
    const int width = finger.image.width;
    const int height = finger.image.height;
    const ValueNoise dryness(random, width, height, 70.0);
    const ValueNoise grain(random, width, height, 2.5);
    const ValueNoise fineGrain(random, width, height, 1.5);
    // Shifts the threshold of the dry patches: at 0.05 dryness starts where the noise exceeds 0.9,
    // at 0.35 already at 0.3, and it is full 0.4 higher.
    const double dryLevel = random.uniform(0.05, 0.35);
    finger.contact.assign(radius.size(), 0.0f);
    finger.skin.assign(radius.size(), 0.0f);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const size_t i = at(finger, x, y);
            const double inside = 1.0 - radius[i];
            finger.contact[i] = static_cast<float>(std::clamp(inside / kEdgeWidth, 0.0, 1.0));
            // Skin thins over a wider band than contact: at radius 0.9 contact is full, but
            // falloff is 0.5 and the first factor below 0.775. At the edge that factor is still
            // 0.55, so it is contact that ends the print.
            const double falloff = std::clamp(inside / 0.2, 0.0, 1.0);
            const double dry =
                std::clamp((dryness.at(x, y) - 1.0 + 2.0 * dryLevel) / 0.4, 0.0, 1.0);
            // Dryness alone breaks nothing; the grain decides where within a patch the ridges
            // fail. A fully broken pixel keeps 15 percent of its skin.
            const double broken = dry * std::clamp(0.5 + 1.5 * grain.at(x, y), 0.0, 1.0);
            const double texture = 1.0 - 0.06 * (1.0 + fineGrain.at(x, y));
            finger.skin[i] =
                static_cast<float>((0.55 + 0.45 * falloff) * (1.0 - 0.85 * broken) * texture);
        }
    }
}

// Sweat pores: small light dots on ridge centres, about one per 7 pixels of ridge.
void addPores(Finger& finger, Random& random) {
    const int width = finger.image.width;
    const int height = finger.image.height;
    // A 400 by 500 print makes 5714 tries, of which many miss the ridges.
    const int tries = width * height / 35;
    for (int n = 0; n < tries; ++n) {
        // All four values are drawn before the point is tested, so a rejected try uses as many
        // draws as a kept one and the later pores stay where they are.
        const double px = random.uniform(0.0, width);
        const double py = random.uniform(0.0, height);
        const double size = random.uniform(0.7, 1.2);
        const double depth = random.uniform(0.45, 0.85);
        const int cx = static_cast<int>(px);
        const int cy = static_cast<int>(py);
        if (finger.ridges[at(finger, cx, cy)] < 0.75f ||
            finger.contact[at(finger, cx, cy)] < 1.0f) {
            continue;
        }
        // The dot is cut off 3 pixels from its centre pixel, where even the widest, of size 1.2,
        // has faded to about 4 percent of its depth. The limits keep the square inside the image.
        for (int y = std::max(0, cy - 3); y <= std::min(height - 1, cy + 3); ++y) {
            for (int x = std::max(0, cx - 3); x <= std::min(width - 1, cx + 3); ++x) {
                const double d2 = (x + 0.5 - px) * (x + 0.5 - px) + (y + 0.5 - py) * (y + 0.5 - py);
                // A factor on the skin, not a subtraction, so overlapping pores cannot push it
                // below zero. At the centre of a pore of depth 0.85, 0.15 of the skin is left.
                const double keep = 1.0 - depth * stableExp(-0.5 * d2 / (size * size));
                finger.skin[at(finger, x, y)] *= static_cast<float>(keep);
            }
        }
    }
}

void renderImage(Finger& finger, Random& random) {
    const PressureLook look(kMiddlePressure);
    GreyImage& image = finger.image;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        const double grey = skinGrey(finger.ridges[i], finger.skin[i], finger.contact[i], look) +
                            2.5 * random.normal();
        // Rounds to the nearest grey and limits it before the cast, because the noise can carry a
        // value past either end of the byte range: 127.6 gives 128 and 256.3 gives 255.
        image.pixels[i] = static_cast<uint8_t>(std::clamp(std::floor(grey + 0.5), 0.0, 255.0));
    }
}

}  // namespace

std::optional<Finger> makeFinger(uint64_t seed, const FingerOptions& options) {
    // Both limits are inclusive; a side of 64 or 2048 is accepted.
    if (options.width < kMinFingerSide || options.width > kMaxFingerSide ||
        options.height < kMinFingerSide || options.height > kMaxFingerSide) {
        return std::nullopt;
    }
    const int width = options.width;
    const int height = options.height;
    Random planRandom(seedOf(seed, kPlan));
    const FingerPlan plan = drawFingerPlan(planRandom, width, height, options.pattern);

    Finger finger;
    finger.seed = seed;
    finger.pattern = plan.pattern;
    finger.singularPoints = plan.singularPoints;
    finger.period = plan.period;
    finger.touchX = plan.touchX;
    finger.touchY = plan.touchY;
    // The size is set before the layers are made because at, fillSkin and addPores read it from
    // the image; the pixels stay empty until renderImage.
    finger.image.width = width;
    finger.image.height = height;

    Random outlineRandom(seedOf(seed, kOutline));
    const std::vector<float> radius = outlineRadius(plan, width, height, outlineRandom);
    Random ridgeRandom(seedOf(seed, kRidgeNoise));
    // The outline has to come first, since the kernel map is limited by it. The ridge noise has
    // its own stream, so this order does not alter its draws.
    finger.ridges = growRidges(kernelMap(plan, radius, width, height), width, height, ridgeRandom);
    Random skinRandom(seedOf(seed, kSkin));
    fillSkin(finger, radius, skinRandom);
    Random poreRandom(seedOf(seed, kPores));
    addPores(finger, poreRandom);
    Random imageRandom(seedOf(seed, kImageNoise));
    renderImage(finger, imageRandom);
    return finger;
}

}  // namespace fpsynth
