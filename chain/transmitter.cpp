/*
 * Carries input values through the block's model and, when there is a pulse, on through its
 * filter. A whole run chains sinks behind the model, with a shaping sink of its own; frames and
 * streams share shaper_ instead, and reset it when they begin. Calling stream moves the model out
 * of model_ into stream_, so run and the frame calls need to come before it, while feed and
 * outputValues work only after it.
 */
#include "chain/transmitter.h"

#include <algorithm>
#include <type_traits>

#include "engine/errors.h"
#include "engine/float_conversion.h"

namespace qfchain {

Transmitter::Transmitter(std::unique_ptr<qfengine::Model> model,
                         std::optional<qfshaping::Shaping> shaping, double scale)
    : model_(std::move(model)), shaping_(shaping), scale_(scale) {
  if (shaping_) shaper_.emplace(shaping_->pulse, shaping_->samplesPerSymbol, shaping_->branches);
}

qfengine::StreamSink Transmitter::formatSink(std::FILE* stream,
                                             const qfengine::SampleFormat& format,
                                             std::string label) const {
  return qfengine::StreamSink(stream, format, std::move(label), scale_);
}

namespace {

// Hands each write to the shaping stage, then to the sink of the block's own samples.
class BlockTap : public qfengine::SampleSink {
 public:
  BlockTap(qfengine::SampleSink& shaped, qfengine::SampleSink& block)
      : shaped_(shaped), block_(block) {}
  void write(std::span<const double> interleaved) override {
    shaped_.write(interleaved);
    block_.write(interleaved);
  }

 private:
  qfengine::SampleSink& shaped_;
  qfengine::SampleSink& block_;
};

}  // namespace

qfengine::RunSummary Transmitter::run(qfengine::SampleSource& source, qfengine::SampleSink& samples,
                                      std::vector<qfengine::Tune> tunes, bool tail,
                                      qfengine::SampleSink* blockSamples) {
  if (!shaping_) {
    if (blockSamples == nullptr)
      return qfengine::runModel(*model_, source, samples, std::move(tunes));
    BlockTap both(samples, *blockSamples);
    return qfengine::runModel(*model_, source, both, std::move(tunes));
  }
  qfshaping::ShapingSink shaped(shaping_->pulse, shaping_->samplesPerSymbol, shaping_->branches,
                                samples);
  std::optional<BlockTap> both;
  if (blockSamples != nullptr) both.emplace(shaped, *blockSamples);
  // The cast gives both arms of the conditional the type SampleSink&, so that first refers to the
  // tap or the shaping sink itself, with no copy. Both are locals that outlive the run below.
  qfengine::SampleSink& first = both ? static_cast<qfengine::SampleSink&>(*both) : shaped;
  const qfengine::RunSummary summary = qfengine::runModel(*model_, source, first, std::move(tunes));
  if (tail) shaped.flush();
  return summary;
}

std::span<double> Transmitter::sendFrame() {
  model_->step(true);
  const std::span<double> block = model_->outputBuffer();
  // Without a pulse the caller gets the model's own output buffer, so its changes land there.
  if (!shaper_) return block;
  shaper_->reset();
  // Sized in doubles, not complex samples: with a factor of 4, a block of 6 doubles (3 samples)
  // becomes 24.
  shapedFrame_.resize(block.size() * factor());
  shaper_->shape(block, shapedFrame_.data());
  return shapedFrame_;
}

void Transmitter::stream() {
  // From here model_ is null and model() answers from stream_. The reset that follows drops
  // whatever an earlier frame left in the filter.
  stream_ = std::make_unique<qfengine::StreamingRun>(std::move(model_));
  if (shaper_) shaper_->reset();
}

size_t Transmitter::outputValues(size_t inputValues) const {
  return stream_->outputValues(inputValues) * factor();
}

template <class Value>
void Transmitter::feed(std::span<const double> input, std::span<Value> output) {
  if (!shaper_) {
    stream_->feed(input, output);
    return;
  }
  // The block writes its own samples apart, and the filter writes the call's.
  blockOutput_.resize(stream_->outputValues(input.size()));
  // steps() runs on from call to call, so the count at entry is needed to tell this call's steps.
  // If it goes from 10 to 13 before a failure and the output width is 4, then 3 * 2 * 4 = 24
  // doubles of blockOutput_ are finished and get shaped before the error goes on to the caller.
  const uint64_t before = stream_->steps();
  try {
    stream_->feed(input, std::span<double>(blockOutput_));
  } catch (const qfengine::BlockError&) {
    // steps() counts the steps that finished: those before the failing one.
    const size_t finished =
        static_cast<size_t>(stream_->steps() - before) * 2 * stream_->model().outputWidth();
    shapeInto(std::span<const double>(blockOutput_).first(finished), output);
    throw;
  }
  shapeInto(std::span<const double>(blockOutput_), output);
}

template <class Value>
void Transmitter::shapeInto(std::span<const double> block, std::span<Value> output) {
  if constexpr (std::is_same_v<Value, double>) {
    shaper_->shape(block, output.data());
  } else {
    // Through a batch of doubles, converted as the engine converts a run's output, so that
    // no double of the whole call is held.
    const size_t factor = this->factor();
    // Dividing by 2 and multiplying again rounds down to an even count, so no piece splits a re,
    // im pair: a quotient of 1365 gives 1364. The floor of 2 keeps the loop advancing when a large
    // factor brings the quotient to 0 or 1.
    const size_t piece = std::max<size_t>(2, qfengine::StreamingRun::BATCH_VALUES / factor / 2 * 2);
    shapedBatch_.resize(piece * factor);
    for (size_t first = 0; first < block.size(); first += piece) {
      const std::span<const double> part =
          block.subspan(first, std::min(piece, block.size() - first));
      // The filter is not reset between pieces: its memory carries over, which joins them without
      // a seam.
      shaper_->shape(part, shapedBatch_.data());
      qfengine::convertToFloat(std::span<const double>(shapedBatch_).first(part.size() * factor),
                               output.data() + first * factor);
    }
  }
}

void Transmitter::writeTail(std::span<double> output) {
  if (shaper_) shaper_->writeTail(output.data());
}

// feed is defined in this source file, so other files can link only to the instantiations named
// here; another value type needs its own line.
template void Transmitter::feed<double>(std::span<const double>, std::span<double>);
template void Transmitter::feed<float>(std::span<const double>, std::span<float>);

}  // namespace qfchain
