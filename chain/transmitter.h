// The transmit chain of one model: the block's model, the pulse that shapes its output up to
// the samples a symbol asked for, and the scale an integer sample format multiplies by. It
// runs three ways. A whole run reads input values from a source and hands the samples to a
// sink (one that writes a sample format, or any other); a stream takes input values call by
// call and writes the samples straight into the caller's memory, as doubles or rounded to
// floats; and a frame at a time, each from rest. The pulse filter's tail, the samples after the
// last symbol's own, comes only on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/model.h"
#include "engine/run.h"
#include "engine/sample_formats.h"
#include "engine/sample_sinks.h"
#include "engine/sample_stream.h"
#include "engine/streaming_run.h"
#include "shaping/shaped_model.h"
#include "shaping/shaping_sink.h"

namespace qfchain {

class Transmitter {
 public:
  // From the block's model, compiled and not started (at one sample a symbol when `shaping`
  // is given, as qfshaping::shapeModel leaves it). `scale` multiplies every part an integer
  // format writes. Throws std::invalid_argument as PulseShaper does.
  explicit Transmitter(std::unique_ptr<qfengine::Model> model,
                       std::optional<qfshaping::Shaping> shaping = std::nullopt,
                       double scale = 1.0);

  const qfengine::Model& model() const { return stream_ ? stream_->model() : *model_; }
  const std::optional<qfshaping::Shaping>& shaping() const { return shaping_; }
  double scale() const { return scale_; }
  // Output samples one block sample becomes: 1 without a pulse.
  size_t factor() const { return shaper_ ? static_cast<size_t>(shaper_->factor()) : 1; }

  // A sink writing `format` to `stream` with the transmitter's scale, for run.
  qfengine::StreamSink formatSink(std::FILE* stream, const qfengine::SampleFormat& format,
                                  std::string label) const;

  // The whole run (see qfengine::runModel) into `samples`, shaped when there is a pulse;
  // with `tail` the filter's tail follows once the input has ended. `blockSamples`, when
  // given, takes the block's own samples too, before the pulse, each write after the
  // shaped one. Throws as runModel does; after a throw no tail is written. Once only, and
  // not after stream.
  qfengine::RunSummary run(qfengine::SampleSource& source, qfengine::SampleSink& samples,
                           std::vector<qfengine::Tune> tunes, bool tail,
                           qfengine::SampleSink* blockSamples = nullptr);

  // Frames sent each as a transmission of its own, for a caller that fills the model's input
  // port itself (the BER link's blocks): startFrames() starts the model; frameInput() is its
  // input port; sendFrame() steps it once on that input and gives the frame's samples,
  // shaped from rest (the pulse filter's memory forgotten), the caller's to change until
  // the next call. The block's own state goes on from frame to frame. Throws BlockError.
  void startFrames() { model_->start(); }
  std::span<double> frameInput() { return model_->inputBuffer(); }
  std::span<double> sendFrame();

  // Starts the model for calls of feed (see qfengine::StreamingRun). Throws BlockError, and
  // CapacityError for ports the engine cannot allocate.
  void stream();
  // The output values (interleaved re, im) a feed of `inputValues` writes. Throws as
  // StreamingRun::outputValues does.
  size_t outputValues(size_t inputValues) const;
  // Runs the values through the block and the pulse into `output`, which holds
  // outputValues(input.size()) doubles or floats (float: rounded as qfmod's cf32 sink
  // rounds). Pieces of a stream give the samples of one feed of them all. On a block error
  // `output` holds every finished step's samples (blockValuesFinished() of the block's,
  // shaped) and the run stops, as StreamingRun's does.
  template <class Value>
  void feed(std::span<const double> input, std::span<Value> output);
  // The filter's tail into `output` (tailValues() doubles); the stream goes on as if the
  // tail's zeros had been symbols. Nothing without a pulse.
  size_t tailValues() const { return shaper_ ? 2 * shaper_->tailSamples() : 0; }
  void writeTail(std::span<double> output);
  // A parameter change before the next step. A block error stops the run.
  void tune(int paramIndex, qfhost::ArrayPtr value) { stream_->tune(paramIndex, std::move(value)); }
  uint64_t steps() const { return stream_->steps(); }
  bool stopped() const { return stream_->stopped(); }

 private:
  template <class Value>
  void shapeInto(std::span<const double> block, std::span<Value> output);

  std::unique_ptr<qfengine::Model> model_;  // until stream() hands it to stream_
  std::unique_ptr<qfengine::StreamingRun> stream_;
  std::optional<qfshaping::Shaping> shaping_;
  std::optional<qfshaping::PulseShaper> shaper_;
  double scale_;
  std::vector<double> blockOutput_;  // a shaped stream's block samples, before the filter
  std::vector<double> shapedFrame_;  // sendFrame's shaped samples
  std::vector<double> shapedBatch_;  // shaped samples before their conversion to floats
};

}  // namespace qfchain
