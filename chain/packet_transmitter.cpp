/*
 * Turns a payload into the shaped samples of one packet. The framer calls back into map(), which
 * runs bits through the block, and the shaper then spreads the framed symbols over samples. The
 * framer and the bit mapping both depend on the constellation, which can be read only once the
 * block's stream has started.
 */
#include "chain/packet_transmitter.h"

#include <algorithm>
#include <stdexcept>

namespace qfchain {
namespace {

const qfshaping::Shaping& checkedShaping(const std::optional<qfshaping::Shaping>& shaping) {
  if (const std::optional<std::string> problem = packetShapingProblem(shaping)) {
    throw std::invalid_argument(*problem);
  }
  return *shaping;
}

// The model's alphabet, once the stream has started it and built its table.
qfsync::Constellation startedConstellation(Transmitter& transmitter) {
  transmitter.stream();
  return qfsync::Constellation::ofModel(transmitter.model());
}

}  // namespace

// The empty case must come first, as the later checks dereference the optional. One sample a
// symbol is refused, two pass.
std::optional<std::string> packetShapingProblem(const std::optional<qfshaping::Shaping>& shaping) {
  if (!shaping) {
    return "needs a shaped pulse (--pulse rrc, rc or gaussian): the receiver finds packets "
           "and symbols by the pulse's matched filter";
  }
  if (shaping->samplesPerSymbol < 2) {
    return "needs 2 or more samples a symbol, for the receiver's timing recovery";
  }
  if (shaping->branches != qfshaping::Branches::joint) {
    return "needs a scheme whose parts are sent together, not offset quadrature";
  }
  return std::nullopt;
}

// Members initialise in declaration order, which this relies on: the shaping is checked before the
// model is started, and the constellation exists before the framer asks for its bits and power.
PacketTransmitter::PacketTransmitter(std::unique_ptr<qfengine::Model> model,
                                     const std::optional<qfshaping::Shaping>& shaping,
                                     const qfsync::PacketFormat& format)
    : shaping_(checkedShaping(shaping)),
      transmitter_(std::move(model)),
      constellation_(startedConstellation(transmitter_)),
      framer_(format, constellation_.bitsPerSymbol(), constellation_.meanPower()),
      shaper_(shaping_.pulse, shaping_.samplesPerSymbol, shaping_.branches) {}

std::vector<std::complex<double>> PacketTransmitter::map(std::span<const uint8_t> bits) {
  // The block takes whole frames: the bits are filled up with zeros to one, and the symbols
  // past the payload's dropped.
  const size_t width = transmitter_.model().inputWidth();
  // Rounds up: 10 bits at width 4 give (10 + 3) / 4 = 3 frames, so 12 values, the last two zero.
  const size_t frames = (bits.size() + width - 1) / width;
  input_.assign(frames * width, 0.0);
  std::copy(bits.begin(), bits.end(), input_.begin());
  block_.resize(transmitter_.outputValues(input_.size()));
  transmitter_.feed(std::span<const double>(input_), std::span<double>(block_));
  const size_t k = static_cast<size_t>(constellation_.bitsPerSymbol());
  const size_t symbols = bits.size() / k;
  // Each symbol takes two doubles, real then imaginary, so this bounds the reads below.
  if (block_.size() < 2 * symbols) {
    throw std::logic_error("the block gave fewer symbols than the payload's bits make");
  }
  std::vector<std::complex<double>> mapped(symbols);
  for (size_t i = 0; i < symbols; ++i) mapped[i] = {block_[2 * i], block_[2 * i + 1]};
  return mapped;
}

std::vector<std::complex<double>> PacketTransmitter::packet(std::span<const uint8_t> payload,
                                                            uint16_t sequence) {
  const std::vector<std::complex<double>> symbols =
      framer_.frame(payload, sequence, [this](std::span<const uint8_t> bits) { return map(bits); });
  // From rest, with the tail: the packet's pulses end inside its own samples.
  shaper_.reset();
  const size_t factor = static_cast<size_t>(shaper_.factor());
  // 100 symbols at factor 4 with a tail of 40 make 440 samples; the tail then starts at double 2 *
  // 100 * 4 = 800.
  std::vector<std::complex<double>> samples(symbols.size() * factor + shaper_.tailSamples());
  auto* out = reinterpret_cast<double*>(samples.data());
  shaper_.shape(
      std::span<const double>(reinterpret_cast<const double*>(symbols.data()), 2 * symbols.size()),
      out);
  shaper_.writeTail(out + 2 * symbols.size() * factor);
  return samples;
}

uint64_t PacketTransmitter::packetSamples(size_t payloadBytes) const {
  const qfsync::FrameLayout layout =
      qfsync::frameLayout(framer_.format(), payloadBytes, constellation_.bitsPerSymbol());
  // Must stay in step with the size packet() allocates.
  return layout.total() * static_cast<uint64_t>(shaper_.factor()) + shaper_.tailSamples();
}

}  // namespace qfchain
