// The receiver of a compiled model: it turns the block's output samples back into the input
// the block took (k bits a symbol, most significant first, or one table index) or into soft
// bits. It reads the model's constellation table (work vector 0), the scheme's traits row
// and the bit labels, never the block's internals, so a loopback through it checks the block.
//
// Samples are interleaved re, im pairs, P = N samples a symbol period (2N for OQPSK, whose
// period holds the in-phase part throughout and the quadrature part in its second half and
// the next period's first half). Each symbol is the mean of its samples, the matched filter
// of the block's rectangular hold, then the nearest point of the table: sliced per axis on a
// grid (PAM, square and cross QAM), by angle on a circle (PSK, DPSK), searched over every
// point otherwise (the general constellation, OQPSK). DPSK is detected differentially: the
// phase step from the previous symbol (the phase 0 before the first) to this one.
//
// Soft bits are max-log likelihood ratios, LLR = ln P(bit = 1 | r) - ln P(bit = 0 | r): a
// positive value favours 1. With the complex noise variance s2 = E|w|^2 of one sample, a
// symbol's mean of n samples has variance s2 / n, and
//   LLR = n / s2 * (min over points labelled 0 of |y - p|^2 - min over points labelled 1).
// DPSK's step is scaled as a point of twice the noise variance (the two symbols it joins).
//
// A call takes whole symbol periods. DPSK carries the previous symbol from call to call
// (reset() forgets it); OQPSK's last symbol of a call is decided on the half period of
// quadrature it holds, so that each call stands alone.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/model.h"

namespace qfreceiver {

class Demodulator {
 public:
  // From a compiled and started model (its table built); copies what it needs, so the
  // model may go afterwards. Throws qfengine::BlockError when the model has no table.
  explicit Demodulator(const qfengine::Model& model);

  // Samples of one symbol period: N, or 2N for OQPSK.
  size_t samplesPerSymbol() const { return samplesPerSymbol_; }
  // k, the bits of one symbol's label (2 for OQPSK).
  int32_t bitsPerSymbol() const { return bits_; }
  // The model's input values of one symbol: k bits, or one index for integer input.
  size_t valuesPerSymbol() const { return bitInput_ ? static_cast<size_t>(bits_) : 1; }
  bool bitInput() const { return bitInput_; }
  // The points decided among: integer input's indices run from 0 to one less.
  size_t pointCount() const { return points_.size() / 2; }
  // Whether a symbol's quadrature part reaches into the next period (OQPSK): a stream cut
  // into calls decides the last symbol of each call better with the next period at hand.
  bool quadratureReachesNextPeriod() const { return delayedQuadrature_; }
  // Whole symbols in `interleavedSamples` (2 doubles a sample).
  size_t symbolsIn(size_t interleavedDoubles) const {
    return interleavedDoubles / (2 * samplesPerSymbol_);
  }

  // The table index decided for each symbol: indices.size() >= symbolsIn(samples.size()).
  // Each call throws std::length_error, writing nothing, when its output is too short.
  void decide(std::span<const double> samples, std::span<uint32_t> indices);
  // The model's input values for each symbol (bits as 0.0 and 1.0, or the index), as the
  // block reads them: values.size() >= symbolsIn(samples.size()) * valuesPerSymbol().
  void demodulate(std::span<const double> samples, std::span<double> values);
  // k soft bits a symbol, in the order the bits are read: llrs.size() >= symbols * k.
  void llr(std::span<const double> samples, double noiseVariance, std::span<float> llrs);
  // The values the decisions are made on, before DPSK's differential step: each symbol's
  // mean of its samples (the matched filter of the block's hold at the symbol's end), OQPSK's
  // quadrature part over its delayed half periods that the call holds.
  // values.size() >= symbolsIn(samples.size()).
  void symbolValues(std::span<const double> samples, std::span<std::complex<double>> values) const;
  // The same filter at every sample, as an eye diagram after it draws it: sample m of `out`
  // is the mean of the samples that end at m (N, OQPSK's parts 2N each), those before the
  // first taken as zeros. Symbol j's value is at sample instantOf(j), OQPSK's quadrature
  // part N samples later. out.size() >= samples.size().
  void filterEverySample(std::span<const double> samples, std::span<double> out) const;
  // The sample at the end of symbol j's period, where its mean is complete.
  size_t instantOf(size_t symbol) const { return (symbol + 1) * samplesPerSymbol_ - 1; }

  // The points decided among, interleaved re, im, by table index (qfengine::sentPoints).
  std::span<const double> points() const { return points_; }
  // The label (k bits, the first read most significant) of table index `index`.
  uint32_t label(uint32_t index) const { return labels_[index]; }

  // Forgets the DPSK history: the next symbol is taken as the first of a run.
  void reset();

  // The circle's slicer and the soft bits run four symbols at a time where the processor has
  // AVX2, else two; both give the same bits. This takes the two-lane form anywhere, to
  // compare the two.
  void useTwoLanes() { avx2_ = false; }

 private:
  // How a symbol's mean is turned into a table index.
  enum class Decision : uint8_t {
    grid,        // rounded per axis onto the table's grid (PAM, QAM)
    circle,      // rounded by angle onto equally spaced points of one circle (PSK)
    exhaustive,  // the nearest of every point (the general constellation, OQPSK)
  };
  // A symbol's matched-filter output, with the samples each part is the mean of.
  struct Symbol {
    double re;
    double im;
    double weightRe;
    double weightIm;
  };

  // The mean of the symbol period that starts at `period`, the quadrature reaching into the
  // next one when it is held.
  Symbol meanOf(const double* period, bool nextPeriodHeld) const;
  void chooseDecision(double offset);
  bool fitsGrid();
  bool fitsCircle();
  template <typename Emit>
  void forEachSymbol(std::span<const double> samples, size_t symbols, Emit emit);
  // decide for the first `symbols` symbols of the samples, which may hold more.
  void decideFirst(std::span<const double> samples, size_t symbols, uint32_t* indices);
  uint32_t nearest(double re, double im, double weightRe, double weightIm) const;
  uint32_t nearestOnGrid(double re, double im) const;
  struct SymbolRun;
  // The nearest point of the circle to each of a run's `count` symbols, a group of lanes at
  // a time (see softBits).
  template <typename Lanes>
  void sliceCircle(const SymbolRun& run, size_t count, uint32_t* indices) const;
  void sliceCircleAvx2(const SymbolRun& run, size_t count, uint32_t* indices) const;
  void sliceCircleRun(const SymbolRun& run, size_t count, uint32_t* indices) const;
  // Symbols gathered for the soft bits, with room for the padding of a last group of lanes.
  struct SymbolRun {
    static constexpr size_t LENGTH = 256;
    static constexpr size_t PADDING = 3;
    double re[LENGTH + PADDING];
    double im[LENGTH + PADDING];
    double weightRe[LENGTH + PADDING];
    double weightIm[LENGTH + PADDING];
  };
  // The soft bits of a run, a group of symbols at a time, one a lane of `Lanes` (a vector of
  // doubles); the AVX2 form takes four, the other two.
  template <typename Lanes>
  void softBits(const SymbolRun& run, size_t count, double scale, float* out);
  void softBitsAvx2(const SymbolRun& run, size_t count, double scale, float* out);
  void softBitsOfRun(const SymbolRun& run, size_t count, double scale, float* out);

  size_t samplesPerSymbol_ = 1;
  size_t samplesPerPeriod_ = 1;  // N
  bool delayedQuadrature_ = false;
  bool differential_ = false;
  int32_t bits_ = 0;
  bool bitInput_ = true;
  std::vector<uint32_t> labels_;
  std::vector<double> points_;  // the points decided among, interleaved re, im
  Decision decision_ = Decision::exhaustive;

  // grid: the points turned back by the rotation, then cells of the grid
  double turnRe_ = 1.0;  // e^{-i theta}
  double turnIm_ = 0.0;
  double originRe_ = 0.0;
  double originIm_ = 0.0;
  double stepRe_ = 1.0;
  double stepIm_ = 1.0;
  double inverseStepRe_ = 1.0;
  double inverseStepIm_ = 1.0;
  int32_t columns_ = 1;
  int32_t rows_ = 1;
  std::vector<int32_t> cells_;  // table index of each cell, column-major; -1 for none
  size_t cellOf(int32_t column, int32_t row) const {
    return static_cast<size_t>(column) * static_cast<size_t>(rows_) + static_cast<size_t>(row);
  }
  // A full grid whose labels are a column part over a row part: the soft bits of each axis
  // need only that axis' levels.
  bool separable_ = false;
  int32_t rowBits_ = 0;
  std::vector<uint32_t> columnLabels_;
  std::vector<uint32_t> rowLabels_;
  std::vector<double> columnLevels_;  // origin + step * level, as the soft bits take them
  std::vector<double> rowLevels_;

  // For each bit of a label, the items labelled 0 and those labelled 1: runs of indices,
  // bit b's zeros from start[2b] and its ones from start[2b + 1] to start[2b + 2].
  struct BitSets {
    std::vector<uint32_t> members;
    std::vector<uint32_t> start;
    void build(const std::vector<uint32_t>& labels, size_t bits);
    // out[b] = factor * (the nearest distance labelled 0 - the nearest labelled 1), each from
    // infinity, so that a bit no item takes (or a NaN symbol) gives what a plain pass gives.
    // A group of symbols at once, one a lane, lane l's bits to out[l].
    template <typename Lanes>
    void ratios(const Lanes* distances, Lanes factor, float* const* out) const;
  };
  BitSets columnSets_;
  BitSets rowSets_;
  BitSets pointSets_;

  // circle: the angle of point 0, the points a turn holds, and the point at each step round
  // the circle (entry s + 1 for sector s, wrapped at both ends)
  struct RingPoint {
    double re;
    double im;
    uint32_t index;
  };
  double firstAngle_ = 0.0;
  double pointsPerRadian_ = 0.0;
  int64_t circlePoints_ = 0;
  std::vector<RingPoint> ring_;

  std::vector<double> laneDistances_;  // scratch for the soft bits: four lanes a point
  std::vector<float> spareBits_;       // where the bits of a run's padding go
  bool avx2_ = false;                  // whether the processor runs the four-lane form
  double previousRe_ = 1.0;            // DPSK: the last symbol's mean
  double previousIm_ = 0.0;
};

}  // namespace qfreceiver
