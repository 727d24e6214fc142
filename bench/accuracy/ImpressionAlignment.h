#ifndef BENCH_ACCURACY_IMPRESSIONALIGNMENT_H
#define BENCH_ACCURACY_IMPRESSIONALIGNMENT_H

#include "bench/accuracy/GreyImage.h"
#include "bench/accuracy/TouchCutter.h"

namespace accuracy {

// A turn about a pivot followed by a shift, from one impression's pixels to another's.
struct RigidMap {
    double pivotX = 0;
    double pivotY = 0;
    double turn = 0;  // radians; with rows growing downwards positive looks clockwise
    double shiftX = 0;
    double shiftY = 0;

    PrintSpot apply(PrintSpot p) const;
};

// Where the finger of `from` lies in `to`: the ridge-direction fields of the two
// impressions compared over turns of up to 30 degrees and the shifts between them.
// The map is the one whose directions agree best; it is coarse (a few pixels), as one
// rigid map cannot follow the skin's stretch.
RigidMap alignImpressions(const GreyImage& from, const GreyImage& to);

// The map refined near one spot of `from`: turns of up to 4 degrees and shifts of up to
// 6 pixels tried about the spot, the grey levels within `radius` pixels of it
// correlated. The correlation of the best map goes to `correlation` (-1 to 1).
RigidMap refineNear(const GreyImage& from, const GreyImage& to, const RigidMap& coarse,
                    PrintSpot spot, double radius, double& correlation);

}  // namespace accuracy

#endif
