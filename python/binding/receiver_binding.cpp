#include "python/binding/receiver_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "channel/awgn.h"
#include "channel/noise_level.h"
#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "engine/sent_points.h"
#include "python/binding/param_arrays.h"
#include "python/binding/pulse_of.h"
#include "receiver/demodulator.h"
#include "shaping/matched_filter.h"
#include "shaping/shaped_model.h"

namespace py = pybind11;

namespace qfpython {
namespace {

using ComplexInput = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

std::span<const double> interleaved(const ComplexInput& samples) {
  if (samples.ndim() != 1) throw py::value_error("the samples must be 1-D");
  return {reinterpret_cast<const double*>(samples.data()), 2 * static_cast<size_t>(samples.size())};
}

// A receiver for the model the parameters describe, and its lock: one call at a time, as
// DPSK's detection carries the previous symbol from call to call. A call lets go of the GIL
// before it waits for the lock. With a shaped pulse the block's model runs at one sample a
// symbol and the matched filter takes the shaped samples back to it.
class LockedDemodulator {
 public:
  LockedDemodulator(const std::string& modulePath, const std::vector<ParamChange>& changes,
                    bool frameBased, const qfshaping::Pulse& pulse) {
    qfengine::DialogParams params;
    for (const ParamChange& change : changes) params.set(change.index, change.value.toArray());
    shaping_ = qfshaping::shapeModel(pulse, params);
    if (shaping_) {
      matched_.emplace(shaping_->pulse, shaping_->samplesPerSymbol, shaping_->branches);
    }
    qfengine::SignalOptions signal;
    signal.frameData = frameBased ? FRAME_BASED : FRAME_SAMPLE_BASED;
    std::unique_ptr<qfengine::Model> model =
        qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
    model->start();
    demodulator_ = std::make_unique<qfreceiver::Demodulator>(*model);
    signalPower_ = qfengine::meanPointPower(qfengine::sentPoints(*model));
    model->finish();
  }

  const qfreceiver::Demodulator& fixed() const { return *demodulator_; }
  double signalPower() const { return signalPower_; }
  // Samples a symbol of the samples given: the shaped output's with a pulse.
  size_t samplesPerSymbol() const {
    return shaping_ ? static_cast<size_t>(shaping_->outputSamplesPerSymbol())
                    : demodulator_->samplesPerSymbol();
  }
  bool shaped() const { return shaping_.has_value(); }
  // What the matched filter multiplies white noise's variance by (1 without a pulse).
  double noiseGain() const { return matched_ ? matched_->noiseGain() : 1.0; }

  // The block samples of the whole symbols that the samples complete, under the lock: the
  // samples themselves without a pulse; with one, those the matched filter gives back, any
  // part of a symbol kept for the next call.
  template <class Call>
  auto lockedSymbols(std::span<const double> samples, Call&& call) {
    py::gil_scoped_release released;
    const std::lock_guard lock(mutex_);
    if (!matched_) return call(*demodulator_, samples);
    matched_->filter(samples, filtered_);
    const size_t symbolDoubles = 2 * demodulator_->samplesPerSymbol();
    const size_t whole = filtered_.size() - filtered_.size() % symbolDoubles;
    auto result = call(*demodulator_, std::span<const double>(filtered_).first(whole));
    filtered_.erase(filtered_.begin(), filtered_.begin() + static_cast<std::ptrdiff_t>(whole));
    return result;
  }

  void reset() {
    const std::lock_guard lock(mutex_);
    demodulator_->reset();
    if (matched_) {
      matched_.emplace(shaping_->pulse, shaping_->samplesPerSymbol, shaping_->branches);
    }
    filtered_.clear();
  }

 private:
  std::optional<qfshaping::Shaping> shaping_;
  std::optional<qfshaping::MatchedFilter> matched_;
  std::vector<double> filtered_;
  std::unique_ptr<qfreceiver::Demodulator> demodulator_;
  double signalPower_ = 0.0;
  std::mutex mutex_;
};

// A pulse's samples may end anywhere: the filter keeps what the next call completes.
void checkWholeSymbols(const LockedDemodulator& receiver, std::span<const double> samples) {
  if (!receiver.shaped() && samples.size() % (2 * receiver.samplesPerSymbol()) != 0) {
    throw py::value_error("the samples must be whole symbols of " +
                          std::to_string(receiver.samplesPerSymbol()) + " samples, not " +
                          std::to_string(samples.size() / 2));
  }
}

// Bits as uint8, one a bit in the order they are read; else the table indices as int64.
py::array demodulate(LockedDemodulator& receiver, const ComplexInput& input) {
  const std::span<const double> samples = interleaved(input);
  checkWholeSymbols(receiver, samples);
  std::vector<uint32_t> indices = receiver.lockedSymbols(
      samples, [](qfreceiver::Demodulator& demodulator, std::span<const double> block) {
        std::vector<uint32_t> decided(demodulator.symbolsIn(block.size()));
        demodulator.decide(block, decided);
        return decided;
      });
  const size_t symbols = indices.size();
  const qfreceiver::Demodulator& demodulator = receiver.fixed();
  if (!demodulator.bitInput()) {
    py::array_t<int64_t> result(static_cast<py::ssize_t>(symbols));
    int64_t* out = result.mutable_data();
    for (size_t j = 0; j < symbols; ++j) out[j] = indices[j];
    return result;
  }
  const auto k = static_cast<size_t>(demodulator.bitsPerSymbol());
  py::array_t<uint8_t> result(static_cast<py::ssize_t>(symbols * k));
  uint8_t* out = result.mutable_data();
  for (size_t j = 0; j < symbols; ++j) {
    const uint32_t label = demodulator.label(indices[j]);
    for (size_t b = 0; b < k; ++b) out[j * k + b] = (label >> (k - 1 - b)) & 1U;
  }
  return result;
}

py::array_t<float> llr(LockedDemodulator& receiver, const ComplexInput& input,
                       double noiseVariance) {
  if (!(noiseVariance > 0.0 && std::isfinite(noiseVariance))) {
    throw py::value_error("noise_variance must be a positive finite number");
  }
  const std::span<const double> samples = interleaved(input);
  checkWholeSymbols(receiver, samples);
  // The filter scales the noise's variance by its gain; the soft bits are scaled by that.
  const double variance = noiseVariance * receiver.noiseGain();
  std::vector<float> soft = receiver.lockedSymbols(
      samples, [&](qfreceiver::Demodulator& demodulator, std::span<const double> block) {
        std::vector<float> out(demodulator.symbolsIn(block.size()) *
                               static_cast<size_t>(demodulator.bitsPerSymbol()));
        demodulator.llr(block, variance, out);
        return out;
      });
  py::array_t<float> result(static_cast<py::ssize_t>(soft.size()));
  std::copy(soft.begin(), soft.end(), result.mutable_data());
  return result;
}

qfchannel::NoiseReference noiseReference(const std::string& name) {
  if (name == "ebn0") return qfchannel::NoiseReference::ebn0;
  if (name == "esn0") return qfchannel::NoiseReference::esn0;
  if (name == "snr") return qfchannel::NoiseReference::snr;
  throw py::value_error("no noise reference is named " + name);
}

py::array_t<std::complex<double>> awgn(const ComplexInput& input, double variance, uint64_t seed) {
  const std::span<const double> samples = interleaved(input);
  py::array_t<std::complex<double>> result(input.size());
  const std::span<double> out(reinterpret_cast<double*>(result.mutable_data()), samples.size());
  {
    py::gil_scoped_release released;
    std::copy(samples.begin(), samples.end(), out.begin());
    qfchannel::AwgnChannel(variance, seed).apply(out);
  }
  return result;
}

}  // namespace

void addReceiver(py::module_& m) {
  py::class_<LockedDemodulator>(m, "Demodulator", "A receiver for one model, in the engine.")
      .def(py::init([](const std::string& modulePath,
                       const std::vector<std::pair<int, ColumnOrderArray>>& params, bool frameBased,
                       const std::string& pulse, double rolloff, double bt,
                       std::optional<int> span) {
             return std::make_unique<LockedDemodulator>(
                 modulePath, paramChanges(params), frameBased, pulseOf(pulse, rolloff, bt, span));
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"),
           py::arg("pulse") = "rect", py::arg("rolloff") = qfshaping::Pulse{}.rolloff,
           py::arg("bt") = qfshaping::Pulse{}.bt, py::arg("span") = std::nullopt)
      .def("demodulate", &demodulate, py::arg("samples"))
      .def("llr", &llr, py::arg("samples"), py::arg("noise_variance"))
      .def("reset",
           [](LockedDemodulator& receiver) {
             const py::gil_scoped_release released;
             receiver.reset();
           })
      .def_property_readonly("samples_per_symbol", &LockedDemodulator::samplesPerSymbol)
      .def_property_readonly(
          "bits_per_symbol",
          [](const LockedDemodulator& receiver) { return receiver.fixed().bitsPerSymbol(); })
      .def_property_readonly(
          "bit_input",
          [](const LockedDemodulator& receiver) { return receiver.fixed().bitInput(); })
      .def_property_readonly("signal_power", &LockedDemodulator::signalPower);

  m.def(
      "noise_variance",
      [](const std::string& reference, double db, double signalPower, double samplesPerSymbol,
         double bitsPerSymbol) {
        return qfchannel::checkedNoiseVariance({noiseReference(reference), db}, signalPower,
                                               samplesPerSymbol, bitsPerSymbol);
      },
      py::arg("reference"), py::arg("db"), py::arg("signal_power"), py::arg("samples_per_symbol"),
      py::arg("bits_per_symbol"),
      "The complex noise variance of one sample for a level in dB of 'ebn0', 'esn0' or 'snr'.");
  m.def("awgn", &awgn, py::arg("samples"), py::arg("variance"), py::arg("seed"),
        "The samples with seeded complex white Gaussian noise of the variance added.");
}

}  // namespace qfpython
