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
#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "engine/sent_points.h"
#include "python/binding/param_arrays.h"
#include "receiver/demodulator.h"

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
// before it waits for the lock.
class LockedDemodulator {
 public:
  LockedDemodulator(const std::string& modulePath, const std::vector<ParamChange>& changes,
                    bool frameBased) {
    qfengine::DialogParams params;
    for (const ParamChange& change : changes) params.set(change.index, change.value.toArray());
    qfengine::SignalOptions signal;
    signal.frameData = frameBased ? FRAME_BASED : FRAME_SAMPLE_BASED;
    std::unique_ptr<qfengine::Model> model =
        qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
    model->start();
    demodulator_ = std::make_unique<qfreceiver::Demodulator>(*model);
    signalPower_ = qfengine::meanPointPower(qfengine::sentPoints(*model));
    model->finish();
  }

  template <class Call>
  auto locked(Call&& call) {
    py::gil_scoped_release released;
    const std::lock_guard lock(mutex_);
    return call(*demodulator_);
  }

  const qfreceiver::Demodulator& fixed() const { return *demodulator_; }
  double signalPower() const { return signalPower_; }

 private:
  std::unique_ptr<qfreceiver::Demodulator> demodulator_;
  double signalPower_ = 0.0;
  std::mutex mutex_;
};

size_t symbolsIn(const LockedDemodulator& receiver, std::span<const double> samples) {
  const qfreceiver::Demodulator& demodulator = receiver.fixed();
  if (samples.size() % (2 * demodulator.samplesPerSymbol()) != 0) {
    throw py::value_error("the samples must be whole symbols of " +
                          std::to_string(demodulator.samplesPerSymbol()) + " samples, not " +
                          std::to_string(samples.size() / 2));
  }
  return demodulator.symbolsIn(samples.size());
}

// Bits as uint8, one a bit in the order they are read; else the table indices as int64.
py::array demodulate(LockedDemodulator& receiver, const ComplexInput& input) {
  const std::span<const double> samples = interleaved(input);
  const size_t symbols = symbolsIn(receiver, samples);
  std::vector<uint32_t> indices(symbols);
  receiver.locked(
      [&](qfreceiver::Demodulator& demodulator) { demodulator.decide(samples, indices); });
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
  const size_t symbols = symbolsIn(receiver, samples);
  py::array_t<float> result(
      static_cast<py::ssize_t>(symbols * static_cast<size_t>(receiver.fixed().bitsPerSymbol())));
  const std::span<float> out(result.mutable_data(), static_cast<size_t>(result.size()));
  receiver.locked(
      [&](qfreceiver::Demodulator& demodulator) { demodulator.llr(samples, noiseVariance, out); });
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
                       const std::vector<std::pair<int, ColumnOrderArray>>& params,
                       bool frameBased) {
             return std::make_unique<LockedDemodulator>(modulePath, paramChanges(params),
                                                        frameBased);
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"))
      .def("demodulate", &demodulate, py::arg("samples"))
      .def("llr", &llr, py::arg("samples"), py::arg("noise_variance"))
      .def("reset",
           [](LockedDemodulator& receiver) {
             receiver.locked([](qfreceiver::Demodulator& demodulator) { demodulator.reset(); });
           })
      .def_property_readonly(
          "samples_per_symbol",
          [](const LockedDemodulator& receiver) { return receiver.fixed().samplesPerSymbol(); })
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
        return qfchannel::noiseVariance({noiseReference(reference), db}, signalPower,
                                        samplesPerSymbol, bitsPerSymbol);
      },
      py::arg("reference"), py::arg("db"), py::arg("signal_power"), py::arg("samples_per_symbol"),
      py::arg("bits_per_symbol"),
      "The complex noise variance of one sample for a level in dB of 'ebn0', 'esn0' or 'snr'.");
  m.def("awgn", &awgn, py::arg("samples"), py::arg("variance"), py::arg("seed"),
        "The samples with seeded complex white Gaussian noise of the variance added.");
}

}  // namespace qfpython
