#include "receiver/demodulator.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "engine/bit_labels.h"
#include "engine/sent_points.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/angles.h"
#include "quarnelflux/scheme_traits.h"

namespace qfreceiver {
namespace {

// The bits one axis of a grid can carry: a grid of more than 2^16 levels a side is not sliced.
constexpr size_t MAX_AXIS_BITS = 16;
// A grid larger than this many cells a point is not worth a lookup table.
constexpr size_t MAX_CELLS_PER_POINT = 16;

// The distinct values of `values` (sorted), merging those closer than `tolerance`.
std::vector<double> distinctLevels(std::vector<double> values, double tolerance) {
  std::sort(values.begin(), values.end());
  std::vector<double> levels;
  for (double value : values) {
    if (levels.empty() || value - levels.back() > tolerance) levels.push_back(value);
  }
  return levels;
}

// The step and count of a uniform grid holding every level, if the levels fit one.
bool uniformStep(const std::vector<double>& levels, double tolerance, size_t maxCount, double& step,
                 int32_t& count) {
  if (levels.size() == 1) {
    step = 1.0;
    count = 1;
    return true;
  }
  step = std::numeric_limits<double>::infinity();
  for (size_t i = 1; i < levels.size(); ++i) step = std::min(step, levels[i] - levels[i - 1]);
  const double span = levels.back() - levels.front();
  const double cells = std::round(span / step);
  if (!(cells < static_cast<double>(maxCount))) return false;
  for (double level : levels) {
    const double position = (level - levels.front()) / step;
    if (std::abs(position - std::round(position)) * step > tolerance) return false;
  }
  count = static_cast<int32_t>(cells) + 1;
  return true;
}

// The nearest cell of 0 to count - 1; 0 for NaN. Branch-free: on the hard path.
inline int32_t clampedCell(double position, int32_t count) {
  const double clamped = std::min(std::max(0.0, position + 0.5), static_cast<double>(count) - 0.5);
  return static_cast<int32_t>(clamped);
}

// A call's output must hold every whole symbol of its input: the decisions are written
// without further checks.
void requireRoom(size_t room, size_t needed, const char* what) {
  if (room < needed) {
    throw std::length_error(std::string("Demodulator: room for ") + std::to_string(room) + " " +
                            what + ", " + std::to_string(needed) + " needed");
  }
}

}  // namespace

Demodulator::Demodulator(const qfengine::Model& model) {
  const qfengine::DialogParams& params = model.params();
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(params);
  const SchemeTraits& traits = schemeTraits(alphabet.scheme);
  samplesPerPeriod_ = static_cast<size_t>(std::max(1, params.code(PARAM_SAMPLES_PER_SYMBOL)));
  delayedQuadrature_ = traits.periodsPerSymbol() == 2;
  samplesPerSymbol_ = samplesPerPeriod_ * static_cast<size_t>(traits.periodsPerSymbol());
  differential_ = traits.symbol == SchemeSymbol::phaseTurn;
  bits_ = alphabet.bits;
  bitInput_ = alphabet.bitInput;

  const std::vector<std::complex<double>> points = qfengine::sentPoints(model);

  // Labels as the bits of the value the block takes: the ordering's label for bit input,
  // the index itself for integer input.
  qfengine::SymbolAlphabet labelling = alphabet;
  labelling.bitInput = true;
  if (!bitInput_) labelling.grayOrdering = false;
  for (size_t i = 0; i < points.size(); ++i) {
    points_.push_back(points[i].real());
    points_.push_back(points[i].imag());
    labels_.push_back(static_cast<uint32_t>(qfengine::bitLabel(labelling, i).value_or(i)));
  }
  laneDistances_.resize(4 * points.size() + 4);  // four lanes a point, and room to align
  spareBits_.resize(3 * static_cast<size_t>(std::max(bits_, 0)));
  avx2_ = __builtin_cpu_supports("avx2") != 0;
  pointSets_.build(labels_, static_cast<size_t>(std::max(bits_, 0)));

  // The rotation a grid may have been turned by: the phase offset, where it turns the points.
  const double offset = traits.turnedByPhaseOffset && !delayedQuadrature_
                            ? wrapPhase(params.first(PARAM_PHASE_OFFSET))
                            : 0.0;
  chooseDecision(offset);
}

void Demodulator::chooseDecision(double offset) {
  // The grid of the table as it stands, else turned back by the phase offset; a circle;
  // else every point. The quadrature of OQPSK is averaged over other samples than its
  // in-phase part, so only a grid on the sent axes decides it exactly.
  for (double angle : {0.0, offset}) {
    turnRe_ = std::cos(-angle);
    turnIm_ = std::sin(-angle);
    if (angle == 0.0) {
      turnRe_ = 1.0;
      turnIm_ = 0.0;
    }
    if (fitsGrid()) {
      decision_ = Decision::grid;
      return;
    }
  }
  if (!delayedQuadrature_ && fitsCircle()) {
    decision_ = Decision::circle;
    return;
  }
  decision_ = Decision::exhaustive;
}

bool Demodulator::fitsGrid() {
  const size_t count = labels_.size();
  if (count == 0) return false;
  std::vector<double> res(count);
  std::vector<double> ims(count);
  double largest = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double re = points_[2 * i];
    const double im = points_[2 * i + 1];
    res[i] = re * turnRe_ - im * turnIm_;
    ims[i] = re * turnIm_ + im * turnRe_;
    largest = std::max({largest, std::abs(res[i]), std::abs(ims[i])});
  }
  if (!std::isfinite(largest)) return false;
  const double tolerance = 1e-9 * std::max(largest, std::numeric_limits<double>::min());
  const std::vector<double> columns = distinctLevels(res, tolerance);
  const std::vector<double> rows = distinctLevels(ims, tolerance);
  const size_t maxCells = MAX_CELLS_PER_POINT * count;
  if (!uniformStep(columns, tolerance, maxCells, stepRe_, columns_) ||
      !uniformStep(rows, tolerance, maxCells, stepIm_, rows_) ||
      static_cast<size_t>(columns_) * static_cast<size_t>(rows_) > maxCells) {
    return false;
  }
  originRe_ = columns.front();
  originIm_ = rows.front();
  inverseStepRe_ = 1.0 / stepRe_;
  inverseStepIm_ = 1.0 / stepIm_;
  cells_.assign(static_cast<size_t>(columns_) * static_cast<size_t>(rows_), -1);
  std::vector<int32_t> columnOf(count);
  std::vector<int32_t> rowOf(count);
  for (size_t i = 0; i < count; ++i) {
    columnOf[i] = clampedCell((res[i] - originRe_) / stepRe_, columns_);
    rowOf[i] = clampedCell((ims[i] - originIm_) / stepIm_, rows_);
    int32_t& cell = cells_[cellOf(columnOf[i], rowOf[i])];
    if (cell >= 0) return false;  // two points in one cell
    cell = static_cast<int32_t>(i);
  }

  // Separable when every cell holds a point and each label is a column part over a row
  // part, the same along each axis.
  separable_ = false;
  if (static_cast<size_t>(columns_) * static_cast<size_t>(rows_) != count) return true;
  rowBits_ = static_cast<int32_t>(std::bit_width(static_cast<uint32_t>(rows_))) - 1;
  if ((int32_t{1} << rowBits_) != rows_ || static_cast<size_t>(rowBits_) > MAX_AXIS_BITS ||
      static_cast<size_t>(bits_ - rowBits_) > MAX_AXIS_BITS) {
    return true;
  }
  columnLabels_.assign(static_cast<size_t>(columns_), 0);
  rowLabels_.assign(static_cast<size_t>(rows_), 0);
  const uint32_t rowMask = (uint32_t{1} << rowBits_) - 1;
  for (size_t i = 0; i < count; ++i) {
    columnLabels_[static_cast<size_t>(columnOf[i])] = labels_[i] >> rowBits_;
    rowLabels_[static_cast<size_t>(rowOf[i])] = labels_[i] & rowMask;
  }
  for (size_t i = 0; i < count; ++i) {
    const uint32_t expected = (columnLabels_[static_cast<size_t>(columnOf[i])] << rowBits_) |
                              rowLabels_[static_cast<size_t>(rowOf[i])];
    if (expected != labels_[i]) return true;
  }
  // Each axis' levels as the soft bits compute them, and the levels of each bit value.
  columnLevels_.resize(static_cast<size_t>(columns_));
  for (int32_t level = 0; level < columns_; ++level) {
    columnLevels_[static_cast<size_t>(level)] = originRe_ + stepRe_ * level;
  }
  rowLevels_.resize(static_cast<size_t>(rows_));
  for (int32_t level = 0; level < rows_; ++level) {
    rowLevels_[static_cast<size_t>(level)] = originIm_ + stepIm_ * level;
  }
  columnSets_.build(columnLabels_, static_cast<size_t>(bits_ - rowBits_));
  rowSets_.build(rowLabels_, static_cast<size_t>(rowBits_));
  separable_ = true;
  return true;
}

bool Demodulator::fitsCircle() {
  const size_t count = labels_.size();
  if (count < 2) return false;
  const double radius = std::hypot(points_[0], points_[1]);
  if (!(radius > 0.0) || !std::isfinite(radius)) return false;
  firstAngle_ = std::atan2(points_[1], points_[0]);
  pointsPerRadian_ = static_cast<double>(count) / TWO_PI;
  std::vector<uint32_t> sectorIndex(count, std::numeric_limits<uint32_t>::max());
  for (size_t i = 0; i < count; ++i) {
    const double re = points_[2 * i];
    const double im = points_[2 * i + 1];
    if (std::abs(std::hypot(re, im) - radius) > 1e-9 * radius) return false;
    const double turns = (std::atan2(im, re) - firstAngle_) * pointsPerRadian_;
    const double step = std::round(turns);
    if (std::abs(turns - step) > 1e-6) return false;
    const auto sector = static_cast<size_t>(
        (static_cast<int64_t>(step) % static_cast<int64_t>(count) + static_cast<int64_t>(count)) %
        static_cast<int64_t>(count));
    if (sectorIndex[sector] != std::numeric_limits<uint32_t>::max()) return false;
    sectorIndex[sector] = static_cast<uint32_t>(i);
  }
  // Entry s + 1 holds the point of sector s, with each end's neighbour round the circle
  // before and after it.
  ring_.resize(count + 2);
  for (size_t s = 0; s < count; ++s) {
    const uint32_t index = sectorIndex[s];
    const size_t at = 2 * static_cast<size_t>(index);
    ring_[s + 1] = {points_[at], points_[at + 1], index};
  }
  ring_.front() = ring_[count];
  ring_.back() = ring_[1];
  circlePoints_ = static_cast<int64_t>(count);
  return true;
}

uint32_t Demodulator::nearest(double re, double im, double weightRe, double weightIm) const {
  uint32_t best = 0;
  double bestDistance = std::numeric_limits<double>::infinity();
  const size_t count = labels_.size();
  for (size_t i = 0; i < count; ++i) {
    const double dre = re - points_[2 * i];
    const double dim = im - points_[2 * i + 1];
    const double distance = weightRe * dre * dre + weightIm * dim * dim;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<uint32_t>(i);
    }
  }
  return best;
}

uint32_t Demodulator::nearestOnGrid(double re, double im) const {
  const double turnedRe = re * turnRe_ - im * turnIm_;
  const double turnedIm = re * turnIm_ + im * turnRe_;
  const int32_t column = clampedCell((turnedRe - originRe_) * inverseStepRe_, columns_);
  const int32_t row = clampedCell((turnedIm - originIm_) * inverseStepIm_, rows_);
  const int32_t index = cells_[cellOf(column, row)];
  // The nearest grid point is the nearest point whenever the table holds it.
  return index >= 0 ? static_cast<uint32_t>(index) : nearest(re, im, 1.0, 1.0);
}

Demodulator::Symbol Demodulator::meanOf(const double* period, bool nextPeriodHeld) const {
  const size_t n = samplesPerPeriod_;
  const double inverse = 1.0 / static_cast<double>(n);
  double re = 0.0;
  double im = 0.0;
  if (!delayedQuadrature_) {
    for (size_t s = 0; s < n; ++s) {
      re += period[2 * s];
      im += period[2 * s + 1];
    }
    return {re * inverse, im * inverse, static_cast<double>(n), static_cast<double>(n)};
  }
  // In-phase over the whole period; quadrature over its second half and the next period's
  // first half, when the call holds it.
  for (size_t s = 0; s < 2 * n; ++s) re += period[2 * s];
  for (size_t s = n; s < 2 * n; ++s) im += period[2 * s + 1];
  double quadratureSamples = static_cast<double>(n);
  if (nextPeriodHeld) {
    const double* next = period + 2 * samplesPerSymbol_;
    for (size_t s = 0; s < n; ++s) im += next[2 * s + 1];
    quadratureSamples += static_cast<double>(n);
  }
  return {re * 0.5 * inverse, im / quadratureSamples, static_cast<double>(2 * n),
          quadratureSamples};
}

void Demodulator::symbolValues(std::span<const double> samples,
                               std::span<std::complex<double>> values) const {
  const size_t symbols = symbolsIn(samples.size());
  requireRoom(values.size(), symbols, "symbol values");
  for (size_t j = 0; j < symbols; ++j) {
    const Symbol symbol = meanOf(samples.data() + 2 * j * samplesPerSymbol_, j + 1 < symbols);
    values[j] = {symbol.re, symbol.im};
  }
}

void Demodulator::filterEverySample(std::span<const double> samples, std::span<double> out) const {
  const size_t count = samples.size() / 2;
  requireRoom(out.size(), 2 * count, "filtered samples");
  const size_t n = samplesPerPeriod_;
  // From the first sample of a mean to the one it is given at: the in-phase part's, and
  // the quadrature part's, which OQPSK takes half a period later.
  const size_t inPhaseReach = delayedQuadrature_ ? 2 * n - 1 : n - 1;
  const size_t quadratureReach = delayedQuadrature_ ? 3 * n - 1 : n - 1;
  // The means are meanOf's over the samples, zeros before the first and, for the quadrature
  // that an in-phase mean reads past its sample, after the last.
  const size_t before = quadratureReach;
  const size_t after = delayedQuadrature_ ? n : 0;
  std::vector<double> padded(2 * (before + count + after), 0.0);
  std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * count),
            padded.begin() + static_cast<std::ptrdiff_t>(2 * before));
  for (size_t m = 0; m < count; ++m) {
    const double* at = padded.data() + 2 * (before + m);
    if (!delayedQuadrature_) {
      const Symbol mean = meanOf(at - 2 * inPhaseReach, false);
      out[2 * m] = mean.re;
      out[2 * m + 1] = mean.im;
    } else {
      out[2 * m] = meanOf(at - 2 * inPhaseReach, true).re;
      out[2 * m + 1] = meanOf(at - 2 * quadratureReach, true).im;
    }
  }
}

template <typename Emit>
void Demodulator::forEachSymbol(std::span<const double> samples, size_t symbols, Emit emit) {
  // Periods past the symbols asked for are read only for the quadrature that reaches them.
  const size_t periods = symbolsIn(samples.size());
  const double* data = samples.data();
  if (samplesPerPeriod_ == 1 && !delayedQuadrature_ && !differential_) {
    for (size_t j = 0; j < symbols; ++j) emit(j, Symbol{data[2 * j], data[2 * j + 1], 1.0, 1.0});
    return;
  }
  for (size_t j = 0; j < symbols; ++j) {
    Symbol symbol = meanOf(data + 2 * j * samplesPerSymbol_, j + 1 < periods);
    if (differential_) {
      // The step from the previous symbol: this one turned back by the previous one's
      // phase, at this one's magnitude.
      const double previousMagnitude = std::hypot(previousRe_, previousIm_);
      double stepRe = symbol.re * previousRe_ + symbol.im * previousIm_;
      double stepIm = symbol.im * previousRe_ - symbol.re * previousIm_;
      if (previousMagnitude > 0.0) {
        stepRe /= previousMagnitude;
        stepIm /= previousMagnitude;
      }
      previousRe_ = symbol.re;
      previousIm_ = symbol.im;
      symbol.re = stepRe;
      symbol.im = stepIm;
      // Noise from both symbols: half the weight.
      symbol.weightRe *= 0.5;
      symbol.weightIm *= 0.5;
    }
    emit(j, symbol);
  }
}

void Demodulator::decide(std::span<const double> samples, std::span<uint32_t> indices) {
  const size_t symbols = symbolsIn(samples.size());
  requireRoom(indices.size(), symbols, "indices");
  decideFirst(samples, symbols, indices.data());
}

void Demodulator::decideFirst(std::span<const double> samples, size_t symbols, uint32_t* indices) {
  switch (decision_) {
    case Decision::grid:
      forEachSymbol(samples, symbols, [&](size_t j, const Symbol& symbol) {
        indices[j] = nearestOnGrid(symbol.re, symbol.im);
      });
      break;
    case Decision::circle: {
      // In runs of symbols, sliced a group of lanes at a time; the lanes past the last
      // group's end are zeros.
      SymbolRun run;
      size_t filled = 0;
      forEachSymbol(samples, symbols, [&](size_t j, const Symbol& symbol) {
        run.re[filled] = symbol.re;
        run.im[filled] = symbol.im;
        if (++filled == SymbolRun::LENGTH) {
          sliceCircleRun(run, filled, indices + j + 1 - filled);
          filled = 0;
        }
      });
      if (filled > 0) {
        for (size_t pad = filled; pad < filled + SymbolRun::PADDING; ++pad)
          run.re[pad] = run.im[pad] = 0.0;
        sliceCircleRun(run, filled, indices + symbols - filled);
      }
      break;
    }
    case Decision::exhaustive:
      forEachSymbol(samples, symbols, [&](size_t j, const Symbol& symbol) {
        indices[j] = nearest(symbol.re, symbol.im, symbol.weightRe, symbol.weightIm);
      });
      break;
  }
}

void Demodulator::demodulate(std::span<const double> samples, std::span<double> values) {
  const size_t symbols = symbolsIn(samples.size());
  requireRoom(values.size(), symbols * valuesPerSymbol(), "values");
  constexpr size_t CHUNK = 256;
  uint32_t indices[CHUNK];
  const size_t stride = 2 * samplesPerSymbol_;
  for (size_t start = 0; start < symbols; start += CHUNK) {
    const size_t count = std::min(CHUNK, symbols - start);
    // The samples after the chunk stay in view: OQPSK's last quadrature reaches into them.
    decideFirst(samples.subspan(start * stride), count, indices);
    if (!bitInput_) {
      for (size_t j = 0; j < count; ++j) values[start + j] = indices[j];
      continue;
    }
    const auto k = static_cast<size_t>(bits_);
    double* out = values.data() + start * k;
    for (size_t j = 0; j < count; ++j) {
      const uint32_t label = labels_[indices[j]];
      for (size_t b = 0; b < k; ++b) out[j * k + b] = qfengine::labelBit(label, k, b);
    }
  }
}

void Demodulator::BitSets::build(const std::vector<uint32_t>& labels, size_t bits) {
  members.clear();
  start.assign(1, 0);
  for (size_t b = 0; b < bits; ++b) {
    for (uint32_t value = 0; value < 2; ++value) {
      for (size_t i = 0; i < labels.size(); ++i) {
        if (qfengine::labelBit(labels[i], bits, b) == value)
          members.push_back(static_cast<uint32_t>(i));
      }
      start.push_back(static_cast<uint32_t>(members.size()));
    }
  }
}

namespace {

// Vectors of doubles, one symbol a lane: every operation is the scalar IEEE one lane by lane,
// so that each symbol's soft bits are what a symbol at a time gives. Two lanes fill an SSE2
// register, which every x86-64 processor has; four an AVX2 one. The helpers are always
// inlined, so that the four-lane form is compiled for AVX2 wherever it runs.
using Pair = double __attribute__((vector_size(16)));
using Quad = double __attribute__((vector_size(32)));
#define QF_LANE_HELPER inline __attribute__((always_inline))
#define QF_LANE_HELPER_LAMBDA __attribute__((always_inline))

template <typename Lanes>
constexpr size_t LANES = sizeof(Lanes) / sizeof(double);

template <typename Lanes>
QF_LANE_HELPER Lanes splat(double value) {
  return Lanes{} + value;
}

template <typename Lanes>
QF_LANE_HELPER Lanes loadLanes(const double* from) {
  Lanes value;
  std::memcpy(&value, from, sizeof value);
  return value;
}

// std::min(closest, distance) in each lane: the distance where it is smaller, else what was
// closest (a NaN distance keeps it).
template <typename Lanes>
QF_LANE_HELPER Lanes nearer(Lanes closest, Lanes distance) {
  return distance < closest ? distance : closest;
}

// Each lane's ratio as a float (rounded as static_cast<float> rounds), to its symbol's bit.
QF_LANE_HELPER void storeRatio(Pair ratio, float* const* out, size_t bit) {
  out[0][bit] = static_cast<float>(ratio[0]);
  out[1][bit] = static_cast<float>(ratio[1]);
}

QF_LANE_HELPER void storeRatio(Quad ratio, float* const* out, size_t bit) {
  using Floats = float __attribute__((vector_size(16)));
  const Floats rounded = __builtin_convertvector(ratio, Floats);
  out[0][bit] = rounded[0];
  out[1][bit] = rounded[1];
  out[2][bit] = rounded[2];
  out[3][bit] = rounded[3];
}

// One axis of a separable grid of LEVELS levels (a power of two) for a group of symbols: the
// distances to every level, then for each bit the nearest level of each value, from the bit
// sets' runs of LEVELS / 2 indices, unrolled.
template <size_t LEVELS, typename Lanes>
QF_LANE_HELPER void axisRatios(Lanes value, const double* levels, const uint32_t* members,
                               Lanes factor, float* const* out) {
  constexpr size_t BITS = std::bit_width(LEVELS) - 1;
  constexpr size_t HALF = LEVELS / 2;
  Lanes distances[LEVELS];
#pragma GCC unroll 16
  for (size_t level = 0; level < LEVELS; ++level) {
    const Lanes d = value - levels[level];
    distances[level] = d * d;
  }
#pragma GCC unroll 4
  for (size_t b = 0; b < BITS; ++b) {
    Lanes zero = splat<Lanes>(std::numeric_limits<double>::infinity());
    Lanes one = zero;
#pragma GCC unroll 8
    for (size_t i = 0; i < HALF; ++i) {
      zero = nearer(zero, distances[members[2 * b * HALF + i]]);
      one = nearer(one, distances[members[(2 * b + 1) * HALF + i]]);
    }
    storeRatio(factor * (zero - one), out, b);
  }
}

// atan2 to within 1e-5 radians, from a polynomial, a group of lanes at a time: a slicer that
// checks the neighbours of the sector it points at needs no more, and the library's is several
// times slower. The quadrant and half plane are selects, not branches (a noisy symbol's are a
// coin's toss); 0 at the origin and for NaN.
template <typename Lanes>
QF_LANE_HELPER Lanes roughAngle(Lanes y, Lanes x) {
  using Mask = decltype(x < x);
  const Mask magnitude = Mask{} + INT64_MAX;
  const Lanes ax = (Lanes)((Mask)x & magnitude);
  const Lanes ay = (Lanes)((Mask)y & magnitude);
  const Lanes larger = ax < ay ? ay : ax;   // std::max(ax, ay)
  const Lanes smaller = ay < ax ? ay : ax;  // std::min(ax, ay)
  const Lanes a = smaller / larger;
  const Lanes s = a * a;
  const Lanes octant = ((-0.0464964749 * s + 0.15931422) * s - 0.327622764) * s * a + a;
  const Lanes quadrant = ay > ax ? 1.5707963267948966 - octant : octant;
  const Lanes half = x < 0.0 ? 3.141592653589793 - quadrant : quadrant;
  const Lanes angle = (Lanes)(((Mask)half & magnitude) | ((Mask)y & ~magnitude));  // copysign
  return larger > 0.0 ? angle : splat<Lanes>(0.0);
}

}  // namespace

template <typename Lanes>
QF_LANE_HELPER void Demodulator::sliceCircle(const SymbolRun& run, size_t count,
                                             uint32_t* indices) const {
  // The sector the rough angle points at, or a neighbour: the largest projection decides,
  // the first found of equals. Both angles lie in [-pi, pi], so the sector is within one
  // turn of the table's. No branch on the data: which sector and which neighbour win are as
  // random as the noise.
  using Mask = decltype(Lanes{} < Lanes{});
  constexpr size_t WIDTH = LANES<Lanes>;
  const int64_t points = circlePoints_;
  const RingPoint* ring = ring_.data();
  for (size_t j = 0; j < count; j += WIDTH) {
    const Lanes x = loadLanes<Lanes>(run.re + j);
    const Lanes y = loadLanes<Lanes>(run.im + j);
    const Lanes turns = (roughAngle(y, x) - firstAngle_) * pointsPerRadian_;
    // Rounded by truncating a non-negative value (std::max(0.0, ...)); a NaN sample ends in
    // sector 0.
    const Lanes unclamped = turns + 0.5 + static_cast<double>(points);
    const Lanes shifted = 0.0 < unclamped ? unclamped : splat<Lanes>(0.0);
    const RingPoint* window[WIDTH];
#pragma GCC unroll 4
    for (size_t lane = 0; lane < WIDTH; ++lane) {
      int64_t sector = static_cast<int64_t>(shifted[lane]) - points;
      sector += points & (sector >> 63);              // below 0: one turn up
      sector -= points & ~((sector - points) >> 63);  // a turn or more: one turn down
      window[lane] = ring + sector;
    }
    Lanes bestProjection = splat<Lanes>(-std::numeric_limits<double>::infinity());
    Mask best = Mask{};  // index 0 when no projection exceeds -infinity (a NaN sample)
#pragma GCC unroll 4
    for (size_t step = 0; step < 3; ++step) {
      Lanes pointRe;
      Lanes pointIm;
      Mask index;
#pragma GCC unroll 4
      for (size_t lane = 0; lane < WIDTH; ++lane) {
        pointRe[lane] = window[lane][step].re;
        pointIm[lane] = window[lane][step].im;
        index[lane] = window[lane][step].index;
      }
      const Lanes projection = x * pointRe + y * pointIm;
      const Mask larger = projection > bestProjection;
      best = larger ? index : best;
      bestProjection = larger ? projection : bestProjection;
    }
    const size_t valid = std::min(WIDTH, count - j);
    for (size_t lane = 0; lane < valid; ++lane)
      indices[j + lane] = static_cast<uint32_t>(best[lane]);
  }
}

__attribute__((target("avx2"))) void Demodulator::sliceCircleAvx2(const SymbolRun& run,
                                                                  size_t count,
                                                                  uint32_t* indices) const {
  sliceCircle<Quad>(run, count, indices);
}

void Demodulator::sliceCircleRun(const SymbolRun& run, size_t count, uint32_t* indices) const {
  if (avx2_) {
    sliceCircleAvx2(run, count, indices);
  } else {
    sliceCircle<Pair>(run, count, indices);
  }
}

template <typename Lanes>
QF_LANE_HELPER void Demodulator::BitSets::ratios(const Lanes* distances, Lanes factor,
                                                 float* const* out) const {
  // Each bit's sets in turn, each a run of indices: the same minima as a pass over every
  // label, without a branch on which set a distance joins.
  const size_t bits = (start.size() - 1) / 2;
  const uint32_t* indices = members.data();
  for (size_t b = 0; b < bits; ++b) {
    Lanes zero = splat<Lanes>(std::numeric_limits<double>::infinity());
    for (uint32_t i = start[2 * b]; i < start[2 * b + 1]; ++i) {
      zero = nearer(zero, distances[indices[i]]);
    }
    Lanes one = splat<Lanes>(std::numeric_limits<double>::infinity());
    for (uint32_t i = start[2 * b + 1]; i < start[2 * b + 2]; ++i) {
      one = nearer(one, distances[indices[i]]);
    }
    storeRatio(factor * (zero - one), out, b);
  }
}

template <typename Lanes>
QF_LANE_HELPER void Demodulator::softBits(const SymbolRun& run, size_t count, double scale,
                                          float* out) {
  // A run whose length is not a multiple of the lanes pads its last group with zero
  // symbols, whose bits go to scratch.
  constexpr size_t WIDTH = LANES<Lanes>;
  const auto k = static_cast<size_t>(bits_);
  const size_t rowBits = separable_ ? static_cast<size_t>(rowBits_) : 0;
  // The scratch starts at the next multiple of a vector's alignment.
  const size_t misaligned =
      reinterpret_cast<uintptr_t>(laneDistances_.data()) / sizeof(double) % WIDTH;
  auto* distances = reinterpret_cast<Lanes*>(laneDistances_.data() + (WIDTH - misaligned) % WIDTH);
  const auto axisBits = [distances, scale](Lanes value, const std::vector<double>& levels,
                                           const BitSets& sets, Lanes weight,
                                           float* const* axisOut) QF_LANE_HELPER_LAMBDA {
    const Lanes factor = weight * scale;
    const uint32_t* members = sets.members.data();
    switch (levels.size()) {
      case 2:
        return axisRatios<2>(value, levels.data(), members, factor, axisOut);
      case 4:
        return axisRatios<4>(value, levels.data(), members, factor, axisOut);
      case 8:
        return axisRatios<8>(value, levels.data(), members, factor, axisOut);
      case 16:
        return axisRatios<16>(value, levels.data(), members, factor, axisOut);
      default:
        break;
    }
    for (size_t level = 0; level < levels.size(); ++level) {
      const Lanes d = value - levels[level];
      distances[level] = d * d;
    }
    sets.ratios(distances, factor, axisOut);
  };
  for (size_t j = 0; j < count; j += WIDTH) {
    const Lanes re = loadLanes<Lanes>(run.re + j);
    const Lanes im = loadLanes<Lanes>(run.im + j);
    const Lanes weightRe = loadLanes<Lanes>(run.weightRe + j);
    const Lanes weightIm = loadLanes<Lanes>(run.weightIm + j);
    float* lanes[WIDTH];
    for (size_t lane = 0; lane < WIDTH; ++lane) {
      lanes[lane] = j + lane < count ? out + (j + lane) * k : spareBits_.data() + (lane - 1) * k;
    }
    if (decision_ == Decision::grid && separable_) {
      // Each axis' bits from that axis' levels alone: the other axis' best level is the
      // same whichever value the bit takes.
      const Lanes turnedRe = re * turnRe_ - im * turnIm_;
      const Lanes turnedIm = re * turnIm_ + im * turnRe_;
      axisBits(turnedRe, columnLevels_, columnSets_, weightRe, lanes);
      float* rowLanes[WIDTH];
      for (size_t lane = 0; lane < WIDTH; ++lane) rowLanes[lane] = lanes[lane] + (k - rowBits);
      axisBits(turnedIm, rowLevels_, rowSets_, weightIm, rowLanes);
      continue;
    }
    const size_t points = labels_.size();
    for (size_t i = 0; i < points; ++i) {
      const Lanes dre = re - points_[2 * i];
      const Lanes dim = im - points_[2 * i + 1];
      distances[i] = weightRe * dre * dre + weightIm * dim * dim;
    }
    pointSets_.ratios(distances, splat<Lanes>(scale), lanes);
  }
}

__attribute__((target("avx2"))) void Demodulator::softBitsAvx2(const SymbolRun& run, size_t count,
                                                               double scale, float* out) {
  softBits<Quad>(run, count, scale, out);
}

void Demodulator::llr(std::span<const double> samples, double noiseVariance,
                      std::span<float> llrs) {
  const double scale = 1.0 / noiseVariance;
  const auto k = static_cast<size_t>(bits_);
  requireRoom(llrs.size(), symbolsIn(samples.size()) * k, "soft bits");
  const size_t symbols = symbolsIn(samples.size());
  SymbolRun run;
  size_t filled = 0;
  forEachSymbol(samples, symbols, [&](size_t j, const Symbol& symbol) {
    run.re[filled] = symbol.re;
    run.im[filled] = symbol.im;
    run.weightRe[filled] = symbol.weightRe;
    run.weightIm[filled] = symbol.weightIm;
    if (++filled == SymbolRun::LENGTH) {
      softBitsOfRun(run, filled, scale, llrs.data() + (j + 1 - filled) * k);
      filled = 0;
    }
  });
  if (filled > 0) {
    for (size_t pad = filled; pad < filled + SymbolRun::PADDING; ++pad) {
      run.re[pad] = run.im[pad] = run.weightRe[pad] = run.weightIm[pad] = 0.0;
    }
    softBitsOfRun(run, filled, scale, llrs.data() + (symbols - filled) * k);
  }
}

void Demodulator::softBitsOfRun(const SymbolRun& run, size_t count, double scale, float* out) {
  if (avx2_) {
    softBitsAvx2(run, count, scale, out);
  } else {
    softBits<Pair>(run, count, scale, out);
  }
}

void Demodulator::reset() {
  previousRe_ = 1.0;
  previousIm_ = 0.0;
}

}  // namespace qfreceiver
