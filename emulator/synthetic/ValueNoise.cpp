/*
 * Fills a lattice with random values once, then answers at any point by blending the four nodes
 * around it. The constructor takes one draw per node, so the lattice's size decides how far the
 * caller's Random moves on, while at() only reads.
 */
#include "emulator/synthetic/ValueNoise.h"

#include <algorithm>
#include <cmath>

namespace fpsynth {

namespace {

double smoothStep(double t) {
    return t * t * (3.0 - 2.0 * t);
}

}  // namespace

// The two extra nodes close the last, partly used cell: a width of 100 with cells of 30 gives 5
// columns, at 0 to 120. The cell size must be above 0.
ValueNoise::ValueNoise(Random& random, double width, double height, double cell)
    : m_cell(cell),
      m_columns(static_cast<int>(width / cell) + 2),
      m_rows(static_cast<int>(height / cell) + 2),
      m_values(static_cast<size_t>(m_columns) * m_rows) {
    for (double& value : m_values) {
        value = random.uniform(-1.0, 1.0);
    }
}

double ValueNoise::node(int column, int row) const {
    // Points outside the area take the values of the nearest border nodes.
    column = std::clamp(column, 0, m_columns - 1);
    row = std::clamp(row, 0, m_rows - 1);
    return m_values[static_cast<size_t>(row) * m_columns + column];
}

double ValueNoise::at(double x, double y) const {
    if (m_values.empty()) {
        return 0.0;
    }
    const double gx = x / m_cell;
    const double gy = y / m_cell;
    const double fx = std::floor(gx);
    const double fy = std::floor(gy);
    const int column = static_cast<int>(fx);
    const int row = static_cast<int>(fy);
    const double tx = smoothStep(std::clamp(gx - fx, 0.0, 1.0));
    const double ty = smoothStep(std::clamp(gy - fy, 0.0, 1.0));
    const double top = node(column, row) + (node(column + 1, row) - node(column, row)) * tx;
    const double bottom =
        node(column, row + 1) + (node(column + 1, row + 1) - node(column, row + 1)) * tx;
    return top + (bottom - top) * ty;
}

}  // namespace fpsynth
