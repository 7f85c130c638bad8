/*
 * Finds packets in a sampled signal and writes the payloads that pass their CRC to one output,
 * with an optional report of one JSON line a packet and optional annotations in the input
 * recording's metadata. runReceive settles the settings and builds the receiver before it opens an
 * output, then feeds the receiver blocks of samples. What a block yields goes to ReceiveOutputs at
 * once, while annotations gather in memory, because the metadata is rewritten as a whole after the
 * last block. Packets that fail their CRC are still reported and annotated.
 */
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chain/packet_receiver.h"
#include "cli/commands.h"
#include "cli/interruption.h"
#include "cli/options/model_options.h"
#include "cli/read_through.h"
#include "engine/errors.h"
#include "engine/symbol_reader.h"
#include "recording/checked_output.h"
#include "recording/files.h"
#include "recording/recording_outputs.h"
#include "recording/sigmf_annotations.h"
#include "recording/sigmf_keys.h"
#include "recording/sigmf_writer.h"

namespace qfcli {
namespace {

// Counted in complex samples of two doubles each, so one read takes up to 131072 doubles.
constexpr size_t SAMPLES_A_READ = 1 << 16;
// Marks the annotations receive writes, so that a second run replaces them.
constexpr const char* GENERATOR = "qfmod receive";

// The band a packet occupies: its carrier offset, and half the pulse's width each side.
double halfBandwidth(const qfshaping::Pulse& pulse, double symbolRate) {
  // A raised-cosine spectrum is wider than the symbol rate by the rolloff: 250000 symbols a second
  // with a rolloff of 0.2 give a half width of 150000 Hz. Other shapes count as one symbol rate
  // wide, here 125000 Hz each side.
  const bool raisedCosine =
      pulse.shape == qfshaping::PulseShape::rrc || pulse.shape == qfshaping::PulseShape::rc;
  return 0.5 * symbolRate * (raisedCosine ? 1.0 + pulse.rolloff : 1.0);
}

// Failed packets get a line too, so a reader of the report must look at crc_ok first.
// nlohmann::json sorts its keys, so the line comes out in alphabetical order and not in the order
// written here.
nlohmann::json reportLine(const qfsync::ReceivedPacket& packet, std::optional<double> rate) {
  nlohmann::json line = {
      {"sequence", packet.sequence},
      {"crc_ok", packet.crcOk},
      {"bytes", packet.payload.size()},
      {"start", packet.start},
      {"sample_count", packet.sampleCount},
      {"first_symbol", packet.firstSymbol},
      {"timing_offset", packet.timingOffset},
      {"carrier_offset", packet.carrierOffset},
      {"phase", packet.phase},
      {"gain", packet.gain},
      {"symbol_period", packet.symbolPeriod},
      {"snr_db", packet.snrDb},
      {"evm", packet.evm},
      {"detection_metric", packet.detectionMetric},
  };
  // The offset is in cycles a sample, so the sample rate turns it into hertz: 0.01 at 1000000
  // samples a second is 10000 Hz. Without a rate the key is left out.
  if (rate) line["carrier_offset_hz"] = packet.carrierOffset * *rate;
  return line;
}

qfrecording::SigmfAnnotation annotationOf(const qfsync::ReceivedPacket& packet,
                                          const qfshaping::Pulse& pulse, std::optional<double> rate,
                                          double centre) {
  qfrecording::SigmfAnnotation annotation;
  annotation.sampleStart = packet.start;
  annotation.sampleCount = packet.sampleCount;
  annotation.label = "packet " + std::to_string(packet.sequence);
  char comment[160];
  std::snprintf(comment, sizeof comment,
                "%zu bytes, CRC %s, SNR %.1f dB, carrier offset %.3g cycles a sample",
                packet.payload.size(), packet.crcOk ? "passed" : "failed", packet.snrDb,
                packet.carrierOffset);
  annotation.comment = comment;
  annotation.generator = GENERATOR;
  // The edges need a sample rate, and a positive period to divide by. At 1000000 samples a second
  // and 4 samples a symbol the symbol rate is 250000; a centre of 100000000 Hz and an offset of
  // 0.01 put the middle at 100010000 Hz. Otherwise the annotation marks the packet in time only.
  if (rate && packet.symbolPeriod > 0.0) {
    const double middle = centre + packet.carrierOffset * *rate;
    const double half = halfBandwidth(pulse, *rate / packet.symbolPeriod);
    annotation.freqLowerEdge = middle - half;
    annotation.freqUpperEdge = middle + half;
  }
  return annotation;
}

// The recording's metadata with the packets' annotations in place of those an earlier run
// of receive wrote; its other fields as they were.
std::string annotatedMetadata(const qfrecording::Recording& recording,
                              std::span<const qfrecording::SigmfAnnotation> annotations) {
  nlohmann::json metadata = nlohmann::json::parse(recording.metadataText);
  // A missing key is inserted here as null, which the array test below then passes over. The
  // reference points into the document, so assigning to it edits the metadata in place.
  nlohmann::json& list = metadata[qfrecording::keys::ANNOTATIONS];
  if (list.is_array()) {
    nlohmann::json kept = nlohmann::json::array();
    for (const nlohmann::json& entry : list) {
      // The object test must come first, because value() throws on anything else. Entries with no
      // generator or another one compare unequal and are kept in their order.
      if (!(entry.is_object() &&
            entry.value(qfrecording::keys::GENERATOR, std::string()) == GENERATOR)) {
        kept.push_back(entry);
      }
    }
    list = std::move(kept);
  }
  qfrecording::addAnnotations(metadata, annotations);
  return qfrecording::metadataText(metadata);
}

// The centre frequency of the recording's first capture, 0 (baseband) when it states none.
double captureFrequency(const qfrecording::Recording& recording) {
  const nlohmann::json metadata = nlohmann::json::parse(recording.metadataText);
  const auto captures = metadata.find(qfrecording::keys::CAPTURES);
  if (captures == metadata.end() || !captures->is_array() || captures->empty()) return 0.0;
  const nlohmann::json& first = captures->front();
  const auto frequency = first.find(qfrecording::keys::FREQUENCY);
  // find() gives end() for a value that is not an object, so a malformed first capture counts as
  // baseband too. Later captures are not consulted.
  return frequency != first.end() && frequency->is_number() ? frequency->get<double>() : 0.0;
}

// The payloads' file and the report, opened together and kept whole a packet at a time, so
// that a run stopped by a signal or a cut input keeps the packets before it.
class ReceiveOutputs {
 public:
  // `inputMetadata` is the metadata file of a recording read as the input, refused as an
  // output as the input's samples are.
  ReceiveOutputs(const ReceiveCommand& command, const qfrecording::OpenFile& input,
                 const std::string& inputMetadata) {
    const std::string path = command.output.empty() ? "-" : command.output;
    // Refuses only the default: an explicit --output - has a count above zero and passes. All the
    // checks here come before either file is opened, so a refused command has touched neither.
    if (command.outputOption->count() == 0 && isatty(fileno(stdout)) != 0) {
      throw qfengine::UsageError(
          "receive: will not write binary payloads to a terminal; give --output FILE, or "
          "--output - to write them anyway");
    }
    if (command.reportOption->count() > 0 && command.report == "-" && path == "-") {
      throw qfengine::UsageError(
          "--report -: the payloads go to standard output; give --output FILE");
    }
    // The check takes an empty path for standard output, hence the translation from "-".
    qfrecording::refuseInputAsOutput(input, path == "-" ? "" : path,
                                     path == "-" ? "standard output" : "output file " + path,
                                     inputMetadata);
    if (command.reportOption->count() > 0) {
      if (command.report == path && path != "-") {
        throw qfengine::UsageError("--report: " + command.report +
                                   " is the --output file too; give another");
      }
      qfrecording::refuseInputAsOutput(input, command.report == "-" ? "" : command.report,
                                       "report file " + command.report, inputMetadata);
    }
    payloads_.emplace(path, std::nullopt);
    if (command.reportOption->count() > 0) report_.emplace(command.report, "report file");
  }

  void write(const qfsync::ReceivedPacket& packet, std::optional<double> rate) {
    // A payload that failed its CRC shows up in the report alone. The payload goes out before the
    // report line, so a packet whose payload write threw gets no line.
    if (packet.crcOk && !packet.payload.empty()) {
      payloads_->writeWhole([&] {
        const size_t size = packet.payload.size();
        if (std::fwrite(packet.payload.data(), 1, size, payloads_->samples().stream()) != size) {
          qfengine::throwWriteError(payloads_->samples().label(), errno);
        }
      });
    }
    if (report_) {
      report_->begin();
      qfrecording::writeTo(report_->stream(), report_->label(),
                           reportLine(packet, rate).dump() + "\n");
      report_->commit();
    }
  }

  void close() {
    payloads_->close();
    if (report_) report_->close();
  }

  // Each file keeps the packets committed to it; one that holds none stays as it was.
  void closeIfCommitted() {
    payloads_->closeIfCommitted();
    if (report_) report_->closeIfCommitted();
  }

 private:
  // Optional so that the constructor can run its checks before building it.
  std::optional<qfrecording::RecordingOutputs> payloads_;
  // Empty without --report, which is what the other methods test.
  std::optional<qfrecording::OutputFile> report_;
};

}  // namespace

int runReceive(const std::string& modulePath, const ReceiveCommand& command) {
  qfchain::PacketReception reception;
  reception.format = command.packets.format();
  // A limit given on the command line wins; the recording's own is taken further down only when
  // the command gives none.
  if (command.packets.packets()) reception.maxPayloadBytes = command.packets.payloadBytes();
  if (command.thresholdOption->count() > 0) {
    reception.threshold = parseNumberOption("--threshold", command.threshold);
    // The negated form refuses NaN as well, along with 0 and 1 themselves.
    if (!(reception.threshold > 0.0 && reception.threshold < 1.0)) {
      throw qfengine::UsageError("--threshold: give a number between 0 and 1, not " +
                                 command.threshold);
    }
  }
  const bool annotate = command.annotateOption->count() > 0;
  SampleInput input =
      openSampleInput(modulePath, command.samples, &command.pulse, InputModel::receiver);
  if (input.recording && input.recording->packets) {
    // Settled a second time, now that the opened recording can contribute what it states about its
    // packets.
    reception.format = command.packets.format(input.recording->packets, command.samples.input);
    if (!command.packets.packets()) {
      reception.maxPayloadBytes = input.recording->packets->payloadBytes;
    }
  }
  // Has to wait until the input is open, since only then is it known whether it is a recording.
  if (annotate && !input.recording) {
    throw qfengine::UsageError(
        "--annotate: writes into a SigMF recording's metadata; give one as the input");
  }
  std::optional<qfsync::PacketReceiver> receiver;
  try {
    // Settings the receiver rejects arrive as invalid_argument and are passed on as a UsageError,
    // the type the other option checks here throw.
    receiver.emplace(qfchain::packetReceiver(*input.model, input.shaping, reception));
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError("receive: " + std::string(error.what()));
  }
  // Must follow the construction of the receiver, which takes the model; nothing below uses the
  // model.
  input.model->finish();
  const std::optional<double> rate =
      input.recording ? input.recording->sampleRate : std::optional<double>();
  const double centre = input.recording ? captureFrequency(*input.recording) : 0.0;
  const std::string inputMetadata = input.recording ? input.recording->paths.meta : "";
  // The metadata becomes an output here, so it must not be the very file the samples are read
  // from.
  if (annotate) {
    qfrecording::refuseInputAsOutput(input.file, inputMetadata, "metadata file " + inputMetadata);
  }
  // Caught from before the outputs are opened, as the other commands do: a signal stops the
  // run at the next read, with the packets written so far whole.
  InterruptHandlers handlers;
  std::optional<ReceiveOutputs> outputs;
  std::optional<qfrecording::OutputFile> meta;
  handlers.openOutputs([&] {
    outputs.emplace(command, input.file, inputMetadata);
    // Opened before the first read, so that a metadata file that cannot be opened stops the run
    // early. Its rewriting starts only at begin(), after the last packet.
    if (annotate) meta.emplace(inputMetadata, "metadata file");
  });
  std::vector<qfrecording::SigmfAnnotation> annotations;
  const qfshaping::Pulse pulse = input.shaping->pulse;
  // Serves both the blocks and the final flush, so packets that emerge only from finish() are
  // written and annotated like the rest.
  const auto take = [&](const std::vector<qfsync::ReceivedPacket>& packets) {
    for (const qfsync::ReceivedPacket& packet : packets) {
      outputs->write(packet, rate);
      if (annotate) annotations.push_back(annotationOf(packet, pulse, rate, centre));
    }
  };
  // A cut input ends the run once the packets before the cut are taken.
  qfengine::SymbolReader reader(*input.reader, 1, input.file.label);
  std::vector<double> samples(2 * SAMPLES_A_READ);
  // A stopped run leaves the input's metadata as it was: the annotations are of the whole
  // input.
  readThrough(
      reader, samples, *outputs, [&](std::span<double> block) { take(receiver->receive(block)); },
      [&] { take(receiver->finish()); });
  if (meta) {
    meta->begin();
    // Built from the metadata text held in memory since the input was opened, so it does not
    // depend on what the file holds after begin().
    qfrecording::writeTo(meta->stream(), meta->label(),
                         annotatedMetadata(*input.recording, annotations));
    meta->close();
  }
  const qfsync::PacketCounts& counts = receiver->counts();
  std::fprintf(stderr,
               "qfmod: receive: %llu packets (%llu failed their CRC), %llu headers failed\n",
               static_cast<unsigned long long>(counts.packets),
               static_cast<unsigned long long>(counts.crcFailures),
               static_cast<unsigned long long>(counts.headerFailures));
  // Comes last, so that a fault in the input is raised only after the outputs are finished and the
  // counts printed.
  reader.throwFault();
  return 0;
}

}  // namespace qfcli
