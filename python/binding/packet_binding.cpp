/*
 * Gives Python a packet transmitter, a packet receiver and a continuous stream receiver for a
 * model. Each constructor compiles the model with its pulse shaping and builds a chain from it,
 * which is kept in a Locked wrapper. Calls that change a chain go through locked, which releases
 * the GIL and then takes the chain's mutex, so calls on one object run one at a time while other
 * Python threads go on. Results turn into Python objects only with the GIL held: after locked
 * returns, or inside it where the data still belongs to the chain.
 */
#include "python/binding/packet_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <complex>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "chain/packet_receiver.h"
#include "chain/packet_transmitter.h"
#include "chain/stream_receiver.h"
#include "engine/model.h"
#include "engine/module.h"
#include "python/binding/locked.h"
#include "python/binding/param_arrays.h"
#include "python/binding/pulse_of.h"
#include "shaping/shaped_model.h"

namespace py = pybind11;

namespace qfpython {
namespace {

using ComplexInput = py::array_t<std::complex<double>, py::array::c_style | py::array::forcecast>;
using Params = std::vector<std::pair<int, ColumnOrderArray>>;

// The model the parameters describe, compiled at one sample a symbol for its pulse stage.
struct ShapedModel {
  std::unique_ptr<qfengine::Model> model;
  // Handed to the chain along with the model, since the compiled model alone does not carry the
  // pulse stage.
  std::optional<qfshaping::Shaping> shaping;
};

// Shared by the three constructors. Only a std::invalid_argument from shapeModel is turned into
// ValueError here; exceptions from loading or compiling pass on as they are.
ShapedModel compileShaped(const std::string& modulePath, const Params& values, bool frameBased,
                          const qfshaping::Pulse& pulse) {
  qfengine::DialogParams params;
  for (const ParamChange& change : paramChanges(values)) {
    params.set(change.index, change.value.toArray());
  }
  ShapedModel shaped;
  try {
    // Must come before the compile, which moves params away; the model then gets the parameters as
    // shapeModel leaves them.
    shaped.shaping = qfshaping::shapeModel(pulse, params);
  } catch (const std::invalid_argument& error) {
    throw py::value_error(error.what());
  }
  qfengine::SignalOptions signal;
  signal.frameData = frameBased ? FRAME_BASED : FRAME_SAMPLE_BASED;
  shaped.model =
      qfengine::Model::compile(qfengine::Module::load(modulePath), std::move(params), signal);
  return shaped;
}

// Checks the format before a chain sees it: formatProblem gives a text when something is wrong,
// and that text becomes the ValueError's message.
qfsync::PacketFormat packetFormat(size_t preamble, size_t pilots) {
  qfsync::PacketFormat format{.preambleSymbols = preamble, .pilotSpacing = pilots};
  if (const std::optional<std::string> problem = qfsync::formatProblem(format)) {
    throw py::value_error(*problem);
  }
  return format;
}

using LockedTransmitter = Locked<std::unique_ptr<qfchain::PacketTransmitter>>;
using LockedReceiver = Locked<std::unique_ptr<qfsync::PacketReceiver>>;
using LockedStream = Locked<std::unique_ptr<qfchain::StreamReceiver>>;

// Needs the GIL, so it is called after locked has returned. The keys are what Python code reads,
// so renaming one breaks callers.
py::dict packetDict(const qfsync::ReceivedPacket& packet) {
  py::dict result;
  // Built from pointer and length, so zero bytes inside the payload are kept. The bytes object is
  // a copy and outlives the packet.
  result["payload"] =
      py::bytes(reinterpret_cast<const char*>(packet.payload.data()), packet.payload.size());
  result["crc_ok"] = packet.crcOk;
  result["sequence"] = packet.sequence;
  result["start"] = packet.start;
  result["sample_count"] = packet.sampleCount;
  result["first_symbol"] = packet.firstSymbol;
  result["timing_offset"] = packet.timingOffset;
  result["carrier_offset"] = packet.carrierOffset;
  result["phase"] = packet.phase;
  result["gain"] = packet.gain;
  result["symbol_period"] = packet.symbolPeriod;
  result["snr_db"] = packet.snrDb;
  result["evm"] = packet.evm;
  result["detection_metric"] = packet.detectionMetric;
  return result;
}

// Keeps the order of the vector; when there are no packets Python gets an empty list, not None.
py::list packetList(const std::vector<qfsync::ReceivedPacket>& packets) {
  py::list result;
  for (const qfsync::ReceivedPacket& packet : packets) result.append(packetDict(packet));
  return result;
}

// Borrows the array's memory, so the span is good only while the call's argument lives.
std::span<const std::complex<double>> samplesOf(const ComplexInput& samples) {
  if (samples.ndim() != 1) throw py::value_error("the samples must be 1-D");
  return {samples.data(), static_cast<size_t>(samples.size())};
}

}  // namespace

// The two receivers start their model before the chain is built from it and finish it afterwards,
// while the transmitter takes the model over and keeps it.
void addPackets(py::module_& m) {
  py::class_<LockedTransmitter>(m, "PacketTransmitter",
                                "Packets of a model, its payloads' symbols made by the block.")
      .def(py::init([](const std::string& modulePath, const Params& params, bool frameBased,
                       const std::string& pulse, double rolloff, double bt, std::optional<int> span,
                       size_t preamble, size_t pilots) {
             ShapedModel shaped =
                 compileShaped(modulePath, params, frameBased, pulseOf(pulse, rolloff, bt, span));
             // The ValueError that packetFormat throws is not a std::invalid_argument, so it
             // passes this handler unchanged.
             try {
               return std::make_unique<LockedTransmitter>(
                   std::make_unique<qfchain::PacketTransmitter>(
                       std::move(shaped.model), shaped.shaping, packetFormat(preamble, pilots)));
             } catch (const std::invalid_argument& error) {
               throw py::value_error(error.what());
             }
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"), py::arg("pulse"),
           py::arg("rolloff"), py::arg("bt"), py::arg("span"), py::arg("preamble"),
           py::arg("pilots"))
      .def(
          "packet",
          [](LockedTransmitter& transmitter, const py::bytes& payload, uint16_t sequence) {
            // Copied while the GIL is held, so that the chain can read the payload without
            // touching a Python object.
            const std::string bytes = payload;
            // Tested before the lock is taken, so an oversized payload never reaches the chain. A
            // payload of exactly the maximum passes, and so does an empty one.
            if (bytes.size() > qfsync::MAX_PAYLOAD_BYTES) {
              throw py::value_error("a payload holds at most " +
                                    std::to_string(qfsync::MAX_PAYLOAD_BYTES) + " bytes, not " +
                                    std::to_string(bytes.size()));
            }
            // locked returns by value, so these samples belong to this call and a later packet
            // cannot change them.
            const std::vector<std::complex<double>> samples =
                transmitter.locked([&](std::unique_ptr<qfchain::PacketTransmitter>& chain) {
                  return chain->packet(
                      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                               bytes.size()),
                      sequence);
                });
            // The GIL is back by now, as creating an array needs it. With no base object given,
            // the array copies the samples, so the local vector may go.
            return py::array_t<std::complex<double>>(static_cast<py::ssize_t>(samples.size()),
                                                     samples.data());
          },
          py::arg("payload"), py::arg("sequence"))
      .def(
          "packet_samples",
          [](const LockedTransmitter& transmitter, size_t bytes) {
            // Uses fixed, so it does not wait for a packet being made on another thread. That is
            // right only for values that stay the same from call to call.
            return transmitter.fixed()->packetSamples(bytes);
          },
          py::arg("payload_bytes"))
      .def_property_readonly("samples_per_symbol", [](const LockedTransmitter& transmitter) {
        return transmitter.fixed()->samplesPerSymbol();
      });

  py::class_<LockedReceiver>(m, "PacketReceiver", "The synchronising packet receiver of a model.")
      .def(py::init([](const std::string& modulePath, const Params& params, bool frameBased,
                       const std::string& pulse, double rolloff, double bt, std::optional<int> span,
                       size_t preamble, size_t pilots, size_t maxPayloadBytes, double threshold) {
             ShapedModel shaped =
                 compileShaped(modulePath, params, frameBased, pulseOf(pulse, rolloff, bt, span));
             // The model has to be running while packetReceiver builds from it, and finish follows
             // once the receiver is made. The model is local to this constructor and goes when it
             // ends; only the receiver is kept.
             shaped.model->start();
             qfchain::PacketReception reception;
             reception.format = packetFormat(preamble, pilots);
             reception.maxPayloadBytes = maxPayloadBytes;
             reception.threshold = threshold;
             try {
               auto receiver = std::make_unique<qfsync::PacketReceiver>(
                   qfchain::packetReceiver(*shaped.model, shaped.shaping, reception));
               shaped.model->finish();
               return std::make_unique<LockedReceiver>(std::move(receiver));
             } catch (const std::invalid_argument& error) {
               throw py::value_error(error.what());
             }
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"), py::arg("pulse"),
           py::arg("rolloff"), py::arg("bt"), py::arg("span"), py::arg("preamble"),
           py::arg("pilots"), py::arg("max_payload_bytes"), py::arg("threshold"))
      .def(
          "receive",
          [](LockedReceiver& receiver, const ComplexInput& samples) {
            // Checked and viewed before the GIL is released. The argument keeps the array alive
            // through the call, but its contents must not be changed meanwhile.
            const std::span<const std::complex<double>> values = samplesOf(samples);
            // The packets come out of locked by value; packetList then runs with the GIL back and
            // the mutex free, so another thread may already be using the receiver.
            return packetList(receiver.locked([&](std::unique_ptr<qfsync::PacketReceiver>& chain) {
              return chain->receive(values);
            }));
          },
          py::arg("samples"))
      .def("finish",
           [](LockedReceiver& receiver) {
             // Takes the same lock as receive, so it waits for a running receive to end before it
             // asks the chain for its last packets.
             return packetList(receiver.locked(
                 [](std::unique_ptr<qfsync::PacketReceiver>& chain) { return chain->finish(); }));
           })
      .def_property_readonly("counts", [](LockedReceiver& receiver) {
        // Read under the lock and copied as one struct, so the four numbers belong to the same
        // moment even if another thread is receiving.
        const qfsync::PacketCounts counts = receiver.locked(
            [](std::unique_ptr<qfsync::PacketReceiver>& chain) { return chain->counts(); });
        py::dict result;
        result["detections"] = counts.detections;
        result["header_failures"] = counts.headerFailures;
        result["packets"] = counts.packets;
        result["crc_failures"] = counts.crcFailures;
        return result;
      });

  py::class_<LockedStream>(m, "StreamReceiver",
                           "The continuous receiver of a model: gain, carrier and timing "
                           "recovered from a stream with no preamble.")
      .def(py::init([](const std::string& modulePath, const Params& params, bool frameBased,
                       const std::string& pulse, double rolloff, double bt,
                       std::optional<int> span) {
             ShapedModel shaped =
                 compileShaped(modulePath, params, frameBased, pulseOf(pulse, rolloff, bt, span));
             // Same order as for the packet receiver: start, build the chain from the running
             // model, finish. The StreamReceiver is given the model by reference, and the model
             // ends with this constructor.
             shaped.model->start();
             try {
               auto receiver =
                   std::make_unique<qfchain::StreamReceiver>(*shaped.model, shaped.shaping);
               shaped.model->finish();
               return std::make_unique<LockedStream>(std::move(receiver));
             } catch (const std::invalid_argument& error) {
               throw py::value_error(error.what());
             }
           }),
           py::arg("module_path"), py::arg("params"), py::arg("frame_based"), py::arg("pulse"),
           py::arg("rolloff"), py::arg("bt"), py::arg("span"))
      .def(
          "demodulate",
          [](LockedStream& stream, const ComplexInput& samples) {
            const std::span<const std::complex<double>> values = samplesOf(samples);
            // Unlike receive, this builds the Python result inside the lock: bits is a view of
            // memory it does not own, and another demodulate could overwrite it once the mutex is
            // free.
            return stream.locked([&](std::unique_ptr<qfchain::StreamReceiver>& chain) {
              const std::span<const double> bits = chain->demodulate(values);
              // Taking the GIL while holding the mutex cannot deadlock with another locked call,
              // because locked drops the GIL before it waits for the mutex. Code that waited for
              // this mutex with the GIL held would break that.
              py::gil_scoped_acquire held;
              py::array_t<uint8_t> result(static_cast<py::ssize_t>(bits.size()));
              // Narrows each double to a byte, so 1.0 becomes 1; the array was sized from bits, so
              // the copy fits it exactly.
              std::copy(bits.begin(), bits.end(), result.mutable_data());
              return result;
            });
          },
          py::arg("samples"))
      .def_property_readonly("state", [](LockedStream& stream) {
        // The values are read through a reference into the chain, so the dict is filled before the
        // mutex is released and describes one moment between two demodulate calls.
        return stream.locked([](std::unique_ptr<qfchain::StreamReceiver>& chain) {
          const qfsync::ContinuousReceiver& receiver = chain->receiver();
          // Needed before the first dict is made, since locked runs this lambda without the GIL.
          py::gil_scoped_acquire held;
          py::dict result;
          result["locked"] = receiver.locked();
          result["ambiguity"] = chain->ambiguity();
          result["differential"] = chain->differential();
          result["carrier_offset"] = receiver.carrierOffset();
          result["symbol_period"] = receiver.symbolPeriod();
          result["phase"] = receiver.phase();
          result["gain"] = receiver.gain();
          result["symbols"] = receiver.symbolsGiven();
          return result;
        });
      });
}

}  // namespace qfpython
