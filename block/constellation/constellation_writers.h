// The layouts of the constellation table, one file each, reached through schemeWriter.
//
// Every writer is handed the table's storage and the number of doubles it holds (the
// declared width of work vector `constellation`, doubled when complex). It writes entry after
// entry and stops at the first one that would not fit, so a table declared for fewer points,
// or for real entries when the layout is complex, is never overrun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "block/rules/phase.h"

struct ConstellationStorage {
  double* data;
  size_t doubles;

  // Entries of `doublesPerEntry` doubles that fit, at most `wanted` (nothing when negative).
  size_t fit(int64_t wanted, size_t doublesPerEntry) const {
    if (wanted <= 0 || data == nullptr) return 0;
    const size_t room = doubles / doublesPerEntry;
    return static_cast<uint64_t>(wanted) < room ? static_cast<size_t>(wanted) : room;
  }
};

// M complex points (cos phi, sin phi), phi = (i * 2pi) / M + theta.
void writePskTable(ConstellationStorage table, int32_t m, double theta);

// M real phase increments (i * 2pi) / M + theta, in radians.
void writeDpskTable(ConstellationStorage table, int32_t m, double theta);

// M real amplitudes (1 - M + 2i) * d * 0.5, ascending; no rotation.
void writePamTable(ConstellationStorage table, int32_t m, double spacing);

// M complex points of the square (k even) or rectangular and cross (k odd) grid of spacing
// d, rotated by theta.
void writeQamTable(ConstellationStorage table, int32_t m, int32_t k, double spacing, double theta);

// The user's M points copied unchanged. A part shorter than M (or absent) supplies 0 for
// the points it lacks: the spans are never read past their end.
void writeGeneralTable(ConstellationStorage table, int32_t m, std::span<const double> real,
                       std::span<const double> imag);

// The four OQPSK points at theta + pi/4, 7pi/4, 3pi/4, 5pi/4, whatever M is.
void writeOqpskTable(ConstellationStorage table, double theta);
