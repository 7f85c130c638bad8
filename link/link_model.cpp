/*
 * Measures a link's bit errors one block at a time. The LinkModel constructor compiles the model
 * for a single symbol and takes from it the sizes, the signal power and the theory, which the
 * blocks then read. BlockRunner::run draws labels, sends them as one frame, applies fading and
 * then noise, undoes the gain where the receiver knows it, decides and counts. A runner reuses its
 * transmitter where it can, but its random streams are derived from the seed, the Eb/N0 and the
 * block number, so blocks may run in any order.
 */
#include "link/link_model.h"

#include <algorithm>
#include <bit>
#include <complex>

#include "channel/fading.h"
#include "channel/uniform_words.h"
#include "engine/bit_labels.h"
#include "engine/built_constellation.h"
#include "engine/errors.h"
#include "engine/sent_points.h"
#include "engine/symbol_alphabet.h"
#include "quarnelflux/scheme_traits.h"

namespace qflink {
namespace {

constexpr uint64_t BLOCK_SAMPLES = uint64_t{1} << 20;
constexpr uint64_t MAX_BLOCK_SYMBOLS = uint64_t{1} << 16;

// The points a symbol can select (table index 0 to count - 1).
std::vector<std::complex<double>> reachablePoints(const qfengine::Model& model, size_t count,
                                                  bool phaseSteps) {
  const qfengine::BuiltConstellation table = qfengine::builtConstellation(model);
  std::vector<std::complex<double>> points;
  for (size_t i = 0; i < count && i < static_cast<size_t>(table.entries); ++i) {
    points.push_back(qfengine::tablePoint(table, phaseSteps, i));
  }
  return points;
}

// The bit errors of each symbol (the labels sent against those decided) and the squares of
// each group's of `cluster` symbols. Cloned for processors with POPCNT, whose count is one
// instruction rather than a call.
__attribute__((target_clones("popcnt", "default"))) BlockCounts countErrors(
    std::span<const uint32_t> sent, std::span<const uint32_t> decided, uint64_t cluster) {
  BlockCounts counts;
  uint64_t pair = 0;
  for (size_t s = 0; s < sent.size(); ++s) {
    const auto errors = static_cast<uint64_t>(std::popcount(sent[s] ^ decided[s]));
    counts.errors += errors;
    pair += errors;
    // The last group may be short and is still closed: symbol errors of 1, 0 and 2 in pairs give 1
    // + 4 = 5.
    if (s % cluster == cluster - 1 || s + 1 == sent.size()) {
      counts.pairSquares += pair * pair;
      pair = 0;
    }
  }
  return counts;
}

// Each symbol's samples (interleaved, the same count a symbol) times its factor.
template <typename Factor>
void scaleSymbols(std::span<double> samples, uint64_t symbols, Factor factor) {
  // Two doubles make one complex sample, so 16 doubles over 4 symbols are 2 samples each. The
  // symbols must not be zero, which run ensures by returning early.
  const size_t perSymbol = samples.size() / 2 / symbols;
  auto* values = reinterpret_cast<std::complex<double>*>(samples.data());
  for (uint64_t s = 0; s < symbols; ++s) {
    const std::complex<double> g = factor(s);
    for (size_t i = s * perSymbol; i < (s + 1) * perSymbol; ++i) values[i] *= g;
  }
}

}  // namespace

LinkModel::LinkModel(std::shared_ptr<const qfengine::Module> module,
                     const qfengine::DialogParams& params,
                     std::optional<qfshaping::Shaping> shaping,
                     const qfchannel::FadingSettings& fading)
    : module_(std::move(module)), params_(params), fading_(fading), shaping_(shaping) {
  qfchannel::ChannelSettings faded;
  faded.multipath.fading = fading_;
  // Fading out of range throws here, before the model is compiled.
  qfchannel::validate(faded);
  bitInput_ = params_.code(PARAM_INPUT_TYPE) != INPUT_INTEGER;
  const SchemeTraits& scheme = schemeTraits(params_.code(PARAM_MOD_SCHEME));
  carriesState_ =
      scheme.symbol == SchemeSymbol::phaseTurn || scheme.symbol == SchemeSymbol::delayedPoint;
  differential_ = scheme.symbol == SchemeSymbol::phaseTurn;
  valuesPerSymbol_ = static_cast<size_t>(qfengine::symbolAlphabet(params_).valuesPerSymbol);
  auto model = compile(1);
  const qfreceiver::Demodulator demodulator(*model);
  bits_ = demodulator.bitsPerSymbol();
  samplesPerSymbol_ = static_cast<double>(demodulator.samplesPerSymbol());
  if (shaping_) {
    samplesPerSymbol_ *= shaping_->samplesPerSymbol;
    guard_ = static_cast<uint64_t>(qfshaping::spanOf(shaping_->pulse));
  }
  // Bit input reaches the 2^k indices its labels decode to; integer input every index,
  // whose k bits are then counted.
  const int32_t points = scheme.fixedPoints > 0 ? scheme.fixedPoints : params_.constellationSize();
  // A single point needs its own test: 1 passes as a power of two, yet its index has no bits to
  // count.
  if (!bitInput_ && (points < 2 || !std::has_single_bit(static_cast<uint32_t>(points)))) {
    throw qfengine::UsageError(
        "a bit-error rate of integer input needs M a power of two, whose bits are counted");
  }
  const size_t sent = size_t{1} << bits_;
  std::vector<uint64_t> labels(sent);
  for (size_t i = 0; i < sent; ++i) {
    labels[i] = bitInput_ ? demodulator.label(static_cast<uint32_t>(i)) : i;
  }
  std::vector<std::complex<double>> table =
      reachablePoints(*model, sent, scheme.symbol == SchemeSymbol::phaseTurn);
  // The mean power over equally likely points, which sets the noise for a given Eb/N0. It has to
  // be summed before the table is moved into the theory below.
  double power = 0;
  for (const std::complex<double>& p : table) power += std::norm(p);
  signalPower_ = table.empty() ? 1.0 : power / static_cast<double>(table.size());
  theory_.emplace(params_, std::move(table), std::move(labels), bits_);
  // At 64 samples a symbol a block has 2^20 / 64 = 16384 symbols; at 8 the quotient of 131072 is
  // cut to 65536. The inner maximum keeps the divisor from being zero, and the lower limit keeps a
  // block from being empty.
  blockSymbols_ = std::clamp<uint64_t>(
      BLOCK_SAMPLES / std::max<uint64_t>(static_cast<uint64_t>(samplesPerSymbol_), 1), 1,
      MAX_BLOCK_SYMBOLS);
}

uint64_t LinkModel::clusterSymbols() const {
  return fading_.kind == qfchannel::FadingKind::none ? 2 : FADING_SYMBOLS;
}

TheoryValue LinkModel::theoryAt(double ebN0Db) const {
  return theory_->at(ebN0Db, FadingLaw{fading_.kind, fading_.kFactor});
}

double LinkModel::noiseVariance(double ebN0Db) const {
  return qfchannel::noiseVariance({qfchannel::NoiseReference::ebn0, ebN0Db}, signalPower_,
                                  samplesPerSymbol_, bits_);
}

std::unique_ptr<qfengine::Model> LinkModel::compile(uint64_t symbols, bool started) const {
  qfengine::SignalOptions signal;
  signal.frameData = FRAME_BASED;
  signal.inputDims = qfengine::PortShape{{static_cast<int32_t>(symbols * valuesPerSymbol_)}};
  auto model = qfengine::Model::compile(module_, params_, signal);
  if (started) model->start();
  return model;
}

BlockCounts BlockRunner::run(double ebN0Db, uint64_t seed, uint64_t block, uint64_t symbols) {
  if (symbols == 0) return {};
  const uint64_t counted = symbols;
  const uint64_t guard = link_.guardSymbols();
  symbols += 2 * guard;
  // A frame's length is fixed when the model is compiled, so a block of another length, such as
  // the shorter last one, needs a new model. One that carries state is rebuilt for each block, or
  // its counts would depend on the block run before it.
  if (!transmitter_ || modelSymbols_ != symbols || link_.carriesState()) {
    transmitter_.emplace(link_.compile(symbols, false), link_.shaping());
    transmitter_->startFrames();
    modelSymbols_ = symbols;
  }
  // The receiver starts each block afresh: a call that ends its stream forgets it.
  if (!receiver_) receiver_.emplace(transmitter_->model(), link_.shaping());
  const auto bits = static_cast<uint32_t>(link_.bitsPerSymbol());
  sent_.resize(symbols);

  // The labels (or indices), k bits each from the block's own stream of words.
  qfchannel::UniformWords words(blockSeed(seed, ebN0Db, 2 * block));
  const std::span<double> input = transmitter_->frameInput();
  const uint32_t mask = (uint32_t{1} << bits) - 1;
  uint64_t word = 0;
  uint32_t left = 0;
  double* value = input.data();
  for (uint64_t s = 0; s < symbols; ++s) {
    // A label never spans two words: at 6 bits, ten labels come from each word and its last 4 bits
    // are dropped.
    if (left < bits) {
      word = words.next();
      left = 64;
    }
    const auto label = static_cast<uint32_t>(word) & mask;
    word >>= bits;
    left -= bits;
    sent_[s] = label;
    if (link_.bitInput()) {
      for (uint32_t b = 0; b < bits; ++b) *value++ = qfengine::labelBit(label, bits, b);
    } else {
      *value++ = label;
    }
  }

  // Shaped from rest, filtered back, the instants past the end taken as zeros: only the
  // guard symbols meet either edge.
  const std::span<double> samples = transmitter_->sendFrame();
  const uint64_t noiseSeed = blockSeed(seed, ebN0Db, 2 * block + 1);
  const bool fades = link_.fading().kind != qfchannel::FadingKind::none;
  if (fades) {
    // A fresh fading seed a block: one seed's process reaches its law only slowly.
    gains_.resize(symbols);
    // Each run restarts the process under a seed numbered within the block: 5000 symbols make runs
    // of 2048, 2048 and 904.
    for (uint64_t first = 0, run = 0; first < symbols; first += FADING_SYMBOLS, ++run) {
      const std::span<std::complex<double>> gains(gains_.data() + first,
                                                  std::min(FADING_SYMBOLS, symbols - first));
      qfchannel::FadingProcess(link_.fading(), qfchannel::derivedSeed(noiseSeed, run)).fill(gains);
    }
    scaleSymbols(samples, symbols, [&](uint64_t s) { return gains_[s]; });
  }
  // The noise goes on after the gain, so a fade weakens the signal and not the noise. Dividing by
  // the gain afterwards puts the points back in place but enlarges the noise with them, twofold at
  // a gain of one half; that is how fades cost errors.
  qfchannel::AwgnChannel(link_.noiseVariance(ebN0Db), noiseSeed).apply(samples);
  if (fades && link_.knowsGain()) {
    scaleSymbols(samples, symbols, [&](uint64_t s) { return 1.0 / gains_[s]; });
  }
  const std::span<const uint32_t> decided = receiver_->decide(samples, qfchain::StreamEnd::here);
  // Bit input counts the labels' bits, integer input the indices'.
  decided_.assign(decided.begin(), decided.end());
  if (link_.bitInput()) {
    const qfreceiver::Demodulator& demodulator = receiver_->demodulator();
    // The receiver decides on table indices while sent_ holds labels, so the two can be compared
    // only once the indices are turned into labels.
    for (uint32_t& index : decided_) index = demodulator.label(index);
  }

  // The guard symbols are sent and decided but left out of the counts: with a guard of 4 and 100
  // counted symbols, 108 are sent and those from 4 to 103 are compared.
  BlockCounts counts = countErrors(std::span<const uint32_t>(sent_).subspan(guard, counted),
                                   std::span<const uint32_t>(decided_).subspan(guard, counted),
                                   link_.clusterSymbols());
  counts.bits = counted * bits;
  return counts;
}

}  // namespace qflink
