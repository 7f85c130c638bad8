/*
 * Gives Python the engine's receive chain as the Demodulator class, plus free functions that
 * compute a noise variance and pass samples through channel impairments. The constructor turns
 * parameter arrays into dialog parameters, opens a receiver from them and wraps it in Locked. A
 * demodulate, llr or symbols call views the numpy samples as interleaved doubles, runs the chain
 * under the receiver's lock, and takes the GIL only afterwards to warn and to copy the result into
 * a new array. The chain is kept between calls, so a stream may arrive in pieces, with `ends` and
 * `tail` saying how the last piece closes it.
 */
#include "python/binding/receiver_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "chain/receiver.h"
#include "channel/awgn.h"
#include "channel/channel.h"
#include "channel/noise_level.h"
#include "engine/bit_labels.h"
#include "engine/dialog_param_rows.h"
#include "engine/model.h"
#include "engine/module.h"
#include "python/binding/locked.h"
#include "python/binding/param_arrays.h"
#include "python/binding/pulse_of.h"
#include "receiver/demodulator.h"

namespace py = pybind11;

namespace qfpython {
namespace {

using ComplexInput = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;

// The result borrows the array's memory, so the array must outlive it; the bindings hold it as an
// argument for the whole call. std::complex<double> is laid out as real part then imaginary part,
// so 3 samples are seen as 6 doubles without a copy.
std::span<const double> interleaved(const ComplexInput& samples) {
  if (samples.ndim() != 1) throw py::value_error("the samples must be 1-D");
  return {reinterpret_cast<const double*>(samples.data()), 2 * static_cast<size_t>(samples.size())};
}

// The receive chain of the model the parameters describe.
qfchain::Receiver openReceiver(const std::string& modulePath,
                               const std::vector<ParamChange>& changes, bool frameBased,
                               const qfshaping::Pulse& pulse) {
  // Starts from default-constructed parameters and applies the changes in list order, so an index
  // the caller leaves out keeps what DialogParams holds for it. Each value becomes a new host
  // array on its way in.
  qfengine::DialogParams params;
  for (const ParamChange& change : changes) params.set(change.index, change.value.toArray());
  qfengine::SignalOptions signal;
  signal.frameData = frameBased ? FRAME_BASED : FRAME_SAMPLE_BASED;
  return qfchain::Receiver::open(qfengine::Module::load(modulePath), std::move(params), signal,
                                 pulse);
}

using LockedReceiver = Locked<qfchain::Receiver>;

// `tail` counts only when the stream ends: with ends false the result is open whatever tail says,
// which is why the Python default of tail=True does nothing on the earlier pieces of a stream.
qfchain::StreamEnd streamEnd(bool ends, bool tail) {
  if (!ends) return qfchain::StreamEnd::open;
  return tail ? qfchain::StreamEnd::afterTail : qfchain::StreamEnd::here;
}

// Bits as uint8, one a bit in the order they are read; else the table indices as int64.
py::array valuesOf(const qfreceiver::Demodulator& demodulator, std::span<const uint32_t> indices) {
  const size_t symbols = indices.size();
  // The element type of the returned array depends on the model, not on the call: int64 with one
  // value per symbol here, uint8 with k values per symbol below.
  if (!demodulator.bitInput()) {
    py::array_t<int64_t> result(static_cast<py::ssize_t>(symbols));
    int64_t* out = result.mutable_data();
    for (size_t j = 0; j < symbols; ++j) out[j] = indices[j];
    return result;
  }
  const auto k = static_cast<size_t>(demodulator.bitsPerSymbol());
  py::array_t<uint8_t> result(static_cast<py::ssize_t>(symbols * k));
  uint8_t* out = result.mutable_data();
  // Symbol j fills the k places from j * k. With k = 3, symbol 2 is written to places 6, 7 and 8.
  // The table index is first turned into its label, since the bits are those of the label and not
  // of the index.
  for (size_t j = 0; j < symbols; ++j) {
    const uint32_t label = demodulator.label(indices[j]);
    for (size_t b = 0; b < k; ++b)
      out[j * k + b] = static_cast<uint8_t>(qfengine::labelBit(label, k, b));
  }
  return result;
}

// A RuntimeWarning for the call's samples that held a NaN or an infinity, at the line that
// called the package's method; with the GIL held. Raises it where warnings are errors.
void warnOfNonFinite(const qfchain::Receiver& chain, uint64_t before, size_t samples) {
  // The chain's count runs on across calls, so the caller reads it before its work and the
  // difference is this call's share: 5 before and 7 after means 2 samples. Reading `before`
  // outside the same locked section would let another thread's samples into the count.
  const uint64_t found = chain.nonFiniteSamples() - before;
  if (found == 0) return;
  const std::string note = qfchain::nonFiniteNote(found, samples);
  // A nonzero return means that the warning filter turned the warning into an exception, which is
  // already set in Python. It has to be thrown on from here, or the call would return a result
  // with an error pending.
  if (PyErr_WarnEx(PyExc_RuntimeWarning, note.c_str(), 2) != 0) throw py::error_already_set();
}

py::array demodulate(LockedReceiver& receiver, std::span<const double> samples,
                     qfchain::StreamEnd end) {
  // What the receiver gives is its own until its next call: read it under the lock.
  return receiver.locked([&](qfchain::Receiver& chain) {
    const uint64_t before = chain.nonFiniteSamples();
    const std::span<const uint32_t> indices = chain.decide(samples, end);
    // The GIL is taken after decide() has finished, so other Python threads are not held up by the
    // chain's work. From here on Python objects are touched, both by the warning and by the new
    // array.
    py::gil_scoped_acquire held;
    // The span counts doubles and the warning counts complex samples, hence the half.
    warnOfNonFinite(chain, before, samples.size() / 2);
    return valuesOf(chain.demodulator(), indices);
  });
}

py::array_t<float> llr(LockedReceiver& receiver, std::span<const double> samples,
                       double noiseVariance, qfchain::StreamEnd end) {
  // Written as a negated test so that NaN is refused too: NaN > 0.0 is false, and the negation
  // makes it an error. Zero, negative values and infinity also fail. The check comes before the
  // lock, so a refused call leaves the chain as it was.
  if (!(noiseVariance > 0.0 && std::isfinite(noiseVariance))) {
    throw py::value_error("noise_variance must be a positive finite number");
  }
  return receiver.locked([&](qfchain::Receiver& chain) {
    const uint64_t before = chain.nonFiniteSamples();
    const std::span<const float> soft = chain.llr(samples, noiseVariance, end);
    py::gil_scoped_acquire held;
    warnOfNonFinite(chain, before, samples.size() / 2);
    // The soft values are copied while the lock is still held, because the span refers to storage
    // that the chain may reuse at its next call.
    py::array_t<float> result(static_cast<py::ssize_t>(soft.size()));
    std::copy(soft.begin(), soft.end(), result.mutable_data());
    return result;
  });
}

// Follows the same steps as demodulate() and llr() but returns the complex values the chain gives
// before any decision is made on them. The copy is again made inside the locked section.
py::array_t<std::complex<double>> symbols(LockedReceiver& receiver, std::span<const double> samples,
                                          qfchain::StreamEnd end) {
  return receiver.locked([&](qfchain::Receiver& chain) {
    const uint64_t before = chain.nonFiniteSamples();
    const std::span<const std::complex<double>> values = chain.symbols(samples, end);
    py::gil_scoped_acquire held;
    warnOfNonFinite(chain, before, samples.size() / 2);
    py::array_t<std::complex<double>> result(static_cast<py::ssize_t>(values.size()));
    std::copy(values.begin(), values.end(), result.mutable_data());
    return result;
  });
}

// The match is exact and case-sensitive: "ebn0" is accepted, "EbN0" raises ValueError.
qfchannel::NoiseReference noiseReference(const std::string& name) {
  if (name == "ebn0") return qfchannel::NoiseReference::ebn0;
  if (name == "esn0") return qfchannel::NoiseReference::esn0;
  if (name == "snr") return qfchannel::NoiseReference::snr;
  throw py::value_error("no noise reference is named " + name);
}

// Each call builds its own channel from the seed, so the noise does not carry on from an earlier
// call. A caller who passes a stream in pieces has to give each piece a seed of its own to avoid
// restarting the same sequence.
py::array_t<std::complex<double>> awgn(const ComplexInput& input, double variance, uint64_t seed) {
  const std::span<const double> samples = interleaved(input);
  py::array_t<std::complex<double>> result(input.size());
  // The output array and both pointers are obtained while the GIL is held; the block below then
  // works on plain memory only.
  const std::span<double> out(reinterpret_cast<double*>(result.mutable_data()), samples.size());
  {
    py::gil_scoped_release released;
    // The channel works in place, so the samples are copied to the output first and the caller's
    // array stays unchanged.
    std::copy(samples.begin(), samples.end(), out.begin());
    qfchannel::AwgnChannel(variance, seed).apply(out);
  }
  return result;
}

// The channel's impairments (channel/channel.h) on the samples, for the evaluations: a
// carrier offset and phase, a sample clock off by `ppm` with a delay, Wiener phase noise of
// a linewidth, and white Gaussian noise, each seeded from `seed`.
py::array_t<std::complex<double>> impair(const ComplexInput& input, double carrier, double phase,
                                         double ppm, double delay, double linewidth,
                                         double variance, uint64_t seed) {
  qfchannel::ChannelSettings settings;
  settings.carrier.frequency = carrier;
  settings.carrier.phase = phase;
  settings.clock.ppm = ppm;
  settings.clock.delay = delay;
  settings.phaseNoise.linewidth = linewidth;
  settings.noise.variance = variance;
  settings.seed = seed;
  if (input.ndim() != 1) throw py::value_error("the samples must be 1-D");
  const std::span<const std::complex<double>> samples(input.data(),
                                                      static_cast<size_t>(input.size()));
  // The output is collected in a vector because its length is known only after finish(), and may
  // differ from the input's.
  std::vector<std::complex<double>> output;
  try {
    // The release lives inside the try block, so unwinding takes the GIL back before the handler
    // below runs. With the release outside the try, the handler would run without the GIL.
    py::gil_scoped_release released;
    qfchannel::Channel channel(settings);
    channel.process(samples, output);
    channel.finish(output);
  } catch (const std::invalid_argument& error) {
    throw py::value_error(error.what());
  }
  // Given a pointer and no owner, array_t copies the data, so the vector may go when the function
  // returns.
  return py::array_t<std::complex<double>>(static_cast<py::ssize_t>(output.size()), output.data());
}

}  // namespace

void addReceiver(py::module_& m) {
  py::class_<LockedReceiver>(m, "Demodulator", "A receiver for one model, in the engine.")
      .def(py::init([](const std::string& modulePath,
                       const std::vector<std::pair<int, ColumnOrderArray>>& params, bool frameBased,
                       const std::string& pulse, double rolloff, double bt,
                       std::optional<int> span) {
             // The GIL stays held while the parameters are converted and the receiver is opened,
             // as the arrays in `params` are Python objects. An index out of range or an unknown
             // pulse name raises ValueError before any receiver exists.
             return std::make_unique<LockedReceiver>(openReceiver(
                 modulePath, paramChanges(params), frameBased, pulseOf(pulse, rolloff, bt, span)));
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"),
           py::arg("pulse") = "rect", py::arg("rolloff") = qfshaping::Pulse{}.rolloff,
           py::arg("bt") = qfshaping::Pulse{}.bt, py::arg("span") = std::nullopt)
      .def(
          "demodulate",
          [](LockedReceiver& receiver, const ComplexInput& samples, bool ends, bool tail) {
            return demodulate(receiver, interleaved(samples), streamEnd(ends, tail));
          },
          py::arg("samples"), py::arg("ends") = false, py::arg("tail") = true)
      .def(
          "llr",
          [](LockedReceiver& receiver, const ComplexInput& samples, double noiseVariance, bool ends,
             bool tail) {
            return llr(receiver, interleaved(samples), noiseVariance, streamEnd(ends, tail));
          },
          py::arg("samples"), py::arg("noise_variance"), py::arg("ends") = false,
          py::arg("tail") = true)
      .def(
          "symbols",
          [](LockedReceiver& receiver, const ComplexInput& samples, bool ends, bool tail) {
            return symbols(receiver, interleaved(samples), streamEnd(ends, tail));
          },
          py::arg("samples"), py::arg("ends") = false, py::arg("tail") = true)
      .def(
          "matched",
          [](LockedReceiver& receiver, const ComplexInput& samples) {
            // The shape check needs the GIL to raise its ValueError, so it is done before entering
            // the locked section.
            const std::span<const double> values = interleaved(samples);
            return receiver.locked([&](qfchain::Receiver& chain) {
              // Gives one filtered value per input position rather than per symbol, as interleaved
              // doubles; the numpy result therefore has half as many elements. No warning of
              // non-finite samples is given on this path.
              const std::vector<double> filtered = chain.filterEverySample(values);
              py::gil_scoped_acquire held;
              py::array_t<std::complex<double>> result(
                  static_cast<py::ssize_t>(filtered.size() / 2));
              std::copy(filtered.begin(), filtered.end(),
                        reinterpret_cast<double*>(result.mutable_data()));
              return result;
            });
          },
          py::arg("samples"))
      .def_property_readonly(
          "first_instant",
          [](LockedReceiver& receiver) {
            // Only a plain value leaves the locked section, and pybind11 converts it once the
            // section is over, so no GIL is taken inside.
            return receiver.locked([](qfchain::Receiver& chain) { return chain.firstInstant(); });
          })
      .def("reset",
           [](LockedReceiver& receiver) {
             receiver.locked([](qfchain::Receiver& chain) {
               chain.reset();
               // The 0 merely gives the locked callable a value to return; the outer lambda drops
               // it and Python sees None.
               return 0;
             });
           })
      .def_property_readonly(
          "undecided",
          [](LockedReceiver& receiver) {
            return receiver.locked([](qfchain::Receiver& chain) { return chain.undecided(); });
          })
      .def_property_readonly("non_finite_samples",
                             [](LockedReceiver& receiver) {
                               return receiver.locked([](qfchain::Receiver& chain) {
                                 return chain.nonFiniteSamples();
                               });
                             })
      .def_property_readonly(
          "samples_per_symbol",
          [](const LockedReceiver& receiver) { return receiver.fixed().samplesPerSymbol(); })
      .def_property_readonly("bits_per_symbol",
                             [](const LockedReceiver& receiver) {
                               return receiver.fixed().demodulator().bitsPerSymbol();
                             })
      .def_property_readonly(
          "points",
          [](const LockedReceiver& receiver) {
            const std::span<const double> points = receiver.fixed().demodulator().points();
            py::array_t<std::complex<double>> result(static_cast<py::ssize_t>(points.size() / 2));
            std::copy(points.begin(), points.end(),
                      reinterpret_cast<double*>(result.mutable_data()));
            return result;
          })
      .def_property_readonly("delay",
                             [](const LockedReceiver& receiver) {
                               const auto& shaping = receiver.fixed().shaping();
                               // A receiver without pulse shaping has an empty `shaping`, which
                               // must be tested before it is dereferenced; its delay is reported
                               // as 0.
                               return shaping ? shaping->delay() : 0;
                             })
      .def_property_readonly(
          "bit_input",
          [](const LockedReceiver& receiver) { return receiver.fixed().demodulator().bitInput(); })
      .def_property_readonly(
          "signal_power",
          [](const LockedReceiver& receiver) { return receiver.fixed().signalPower(); })
      .def_property_readonly("points", [](const LockedReceiver& receiver) {
        const std::vector<std::complex<double>>& points = receiver.fixed().points();
        py::array_t<std::complex<double>> result(static_cast<py::ssize_t>(points.size()));
        std::copy(points.begin(), points.end(), result.mutable_data());
        return result;
      });

  m.def(
      "noise_variance",
      [](const std::string& reference, double db, double signalPower, double samplesPerSymbol,
         double bitsPerSymbol) {
        // The reference name is resolved first, so an unknown one raises ValueError before any
        // variance is computed. Signal power, samples and bits per symbol are passed in by the
        // caller, not read from a Demodulator.
        return qfchannel::checkedNoiseVariance({noiseReference(reference), db}, signalPower,
                                               samplesPerSymbol, bitsPerSymbol);
      },
      py::arg("reference"), py::arg("db"), py::arg("signal_power"), py::arg("samples_per_symbol"),
      py::arg("bits_per_symbol"),
      "The complex noise variance of one sample for a level in dB of 'ebn0', 'esn0' or 'snr'.");
  m.def("impair", &impair, py::arg("samples"), py::arg("carrier"), py::arg("phase"), py::arg("ppm"),
        py::arg("delay"), py::arg("linewidth"), py::arg("variance"), py::arg("seed"),
        "The samples through the channel's carrier, clock, phase-noise and noise stages.");
  m.def("awgn", &awgn, py::arg("samples"), py::arg("variance"), py::arg("seed"),
        "The samples with seeded complex white Gaussian noise of the variance added.");
}

}  // namespace qfpython
