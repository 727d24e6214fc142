#ifndef EMULATOR_SYNTHETIC_VALUENOISE_H
#define EMULATOR_SYNTHETIC_VALUENOISE_H

#include <vector>

#include "emulator/synthetic/SynthRandom.h"

namespace fpsynth {

// Smooth random variation over an area: random values on a square lattice of the given cell
// size, blended with a smooth step between lattice points. Values lie in [-1, 1].
class ValueNoise {
  public:
    // No variation at all: every value is 0.
    ValueNoise() = default;
    ValueNoise(Random& random, double width, double height, double cell);

    double at(double x, double y) const;

  private:
    double node(int column, int row) const;

    double m_cell = 1.0;
    int m_columns = 0;
    int m_rows = 0;
    std::vector<double> m_values;
};

}  // namespace fpsynth

#endif
