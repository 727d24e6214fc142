/*
 * Builds a table of pointers in a single allocation, row pointers first and cells behind them, so
 * one free releases it all.
 */
#include "algorithm/match/g3_match_geometry.h"
#include "algorithm/platform/KernelSysLib.h"

void*** alloc_2d_ptr(int columns, int rows) {
    if (columns < 0 || rows < 0) {
        return nullptr;
    }
    const size_t row_count = static_cast<size_t>(rows);
    const size_t cells = static_cast<size_t>(columns);
    void*** table = static_cast<void***>(
        KSAlloc(row_count * sizeof(void**) + row_count * cells * sizeof(void*)));
    if (table == nullptr) {
        return nullptr;
    }
    // With 3 columns, row 1 starts at first + 3. The cells themselves are not filled here.
    void** first = reinterpret_cast<void**>(table + row_count);
    for (size_t i = 0; i < row_count; ++i) {
        table[i] = first + i * cells;
    }
    return table;
}

void free_2d_ptr(void*** block) {
    KSFree(block);
}
