// One model's link, bits -> block -> flat fading -> white Gaussian noise -> demodulator ->
// error count, cut into blocks of symbols that each draw their bits, fading and noise from
// their own seeds, so that a block's counts are the same wherever and whenever it runs.
//
// Under fading each symbol's samples take that symbol's gain h (a gain a symbol, Clarke's
// process at a Doppler frequency in cycles a symbol) and the noise is added at the mean
// Eb/N0. A coherent receiver knows the gain and divides the symbol's samples by it, which
// leaves its nearest-point decision the maximum-likelihood one (|r / h - s| = |r - h s| / |h|);
// a differential one (DPSK) decides on the faded samples as they are, knowing nothing. Each
// run of FADING_SYMBOLS symbols draws its own fading seed, so that the counts meet the
// fading's law whatever its Doppler (one seed's process reaches it only slowly).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "chain/receiver.h"
#include "chain/transmitter.h"
#include "channel/awgn.h"
#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "link/block_plan.h"
#include "link/fading_theory.h"
#include "link/link_theory.h"
#include "receiver/demodulator.h"
#include "shaping/shaped_model.h"

namespace qflink {

inline constexpr uint64_t FADING_SYMBOLS = 2048;

// What every block of the link shares: the module, the parameters, and what one compile of
// the model tells (the sizes, the power of the signal, the theory).
class LinkModel {
 public:
  // Compiles the model once (throws as Model::compile does). The bits counted are the
  // labels of bit input, or the index of integer input, which needs M a power of two
  // (UsageError otherwise).
  // With `shaping` the parameters are the block's own (one sample a symbol, as
  // qfshaping::shapeModel leaves them): the link then interpolates the block's samples with
  // the pulse, adds the noise to the shaped signal (whose power a sample is the block's, as
  // the pulse's taps are scaled) and takes them back through the matched filter.
  // `fading`: none, or the flat fading of every symbol, its Doppler in cycles a symbol
  // (throws std::invalid_argument for one out of range).
  LinkModel(std::shared_ptr<const qfengine::Module> module, const qfengine::DialogParams& params,
            std::optional<qfshaping::Shaping> shaping = std::nullopt,
            const qfchannel::FadingSettings& fading = {});

  int32_t bitsPerSymbol() const { return bits_; }
  // The symbols of a block: about a million samples, at most 65536 symbols.
  uint64_t blockSymbols() const { return blockSymbols_; }
  const LinkTheory& theory() const { return *theory_; }
  // The theory at this (mean) Eb/N0, under the link's fading.
  TheoryValue theoryAt(double ebN0Db) const;
  const qfchannel::FadingSettings& fading() const { return fading_; }
  // The symbols the errors are grouped by for their interval: pairs over white noise (the
  // bits of one symbol, DPSK's two steps of one noisy symbol); under fading, the run of
  // symbols that each draw a fading seed of their own, the errors of one fade bunching.
  uint64_t clusterSymbols() const;
  // Whether the receiver is given each symbol's gain (all but differential detection).
  bool knowsGain() const { return !differential_; }
  // The complex noise variance of a sample at this Eb/N0.
  double noiseVariance(double ebN0Db) const;

  // A model whose one frame holds `symbols` symbols, started unless `started` is false.
  std::unique_ptr<qfengine::Model> compile(uint64_t symbols, bool started = true) const;
  // The block keeps a symbol's history from frame to frame (DPSK's phase, OQPSK's delayed
  // half), so each block needs a model of its own.
  bool carriesState() const { return carriesState_; }
  bool bitInput() const { return bitInput_; }
  const std::optional<qfshaping::Shaping>& shaping() const { return shaping_; }
  // Symbols run before and after each block's counted ones with a shaped pulse (its span):
  // they carry the filters' edges, so that every counted symbol meets its neighbours'
  // pulses on both sides, as in an endless stream, and each block stays on its own.
  uint64_t guardSymbols() const { return guard_; }

 private:
  std::shared_ptr<const qfengine::Module> module_;
  qfengine::DialogParams params_;
  int32_t bits_ = 0;
  bool bitInput_ = true;
  bool carriesState_ = false;
  bool differential_ = false;
  qfchannel::FadingSettings fading_;
  size_t valuesPerSymbol_ = 1;
  double samplesPerSymbol_ = 1;
  double signalPower_ = 1;
  uint64_t blockSymbols_ = 1;
  std::optional<LinkTheory> theory_;
  std::optional<qfshaping::Shaping> shaping_;
  uint64_t guard_ = 0;
};

// Runs blocks of one link, one after another; one per thread.
class BlockRunner {
 public:
  explicit BlockRunner(const LinkModel& link) : link_(link) {}

  // The counts of block `block` (of `symbols` symbols) of the point at this Eb/N0.
  BlockCounts run(double ebN0Db, uint64_t seed, uint64_t block, uint64_t symbols);

 private:
  const LinkModel& link_;
  std::optional<qfchain::Transmitter> transmitter_;
  uint64_t modelSymbols_ = 0;
  std::optional<qfchain::Receiver> receiver_;
  std::vector<uint32_t> sent_;
  std::vector<uint32_t> decided_;
  std::vector<std::complex<double>> gains_;
};

}  // namespace qflink
