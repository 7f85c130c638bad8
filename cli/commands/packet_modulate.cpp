/*
 * Sends the input's bits as a series of packets with silence between them. runPacketModulate lets
 * planModulate settle the options, then hands the plan's model to a PacketTransmitter and prepares
 * the input again to deliver bytes. Its loop takes a payload from readPayload, writes the gap and
 * the packet to one sink, and notes the packet's place in an annotation. A recording's metadata is
 * completed with these annotations after the last packet, just before the outputs are closed.
 */
#include "cli/commands/packet_modulate.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "chain/packet_transmitter.h"
#include "cli/commands/modulate_plan.h"
#include "cli/files/partial_frame.h"
#include "cli/files/quantize_report.h"
#include "cli/interruption.h"
#include "cli/options/model_options.h"
#include "engine/errors.h"
#include "engine/sample_quantizer.h"
#include "engine/sample_sinks.h"
#include "engine/symbol_alphabet.h"
#include "recording/packet_record.h"
#include "recording/recording_outputs.h"
#include "recording/sigmf_annotations.h"
#include "recording/sigmf_writer.h"

namespace qfcli {
namespace {

constexpr size_t BITS_A_BYTE = 8;
constexpr size_t GAP_SAMPLES_A_WRITE = 4096;

// Runs ahead of planModulate, which accepts these options in a shaped run, so that the message
// speaks of packets.
void refusePacketConflicts(const ModulateCommand& command) {
  if (!command.tunes.empty()) {
    throw qfengine::UsageError("--tune: packets keep the model's parameters for the run");
  }
  if (command.flushOption->count() > 0) {
    throw qfengine::UsageError("--flush: every packet ends with its pulses' tails already");
  }
  if (command.noFlushOption->count() > 0) {
    throw qfengine::UsageError(
        "--no-flush: every packet ends with its pulses' tails, which its last symbols need");
  }
}

// The next payload: up to `bytes` bytes of the input's bits, 8 to a byte, most significant
// first. Empty at the end of the input.
std::vector<uint8_t> readPayload(qfengine::SampleSource& source, size_t bytes) {
  std::vector<uint8_t> payload;
  double bits[BITS_A_BYTE];
  // Bits that end inside a byte refuse the run, and whole bytes already collected for this payload
  // are dropped with the throw.
  try {
    // The size is tested first, so no frame is taken from the next payload. When the input ends
    // early the shorter payload is returned, and the call after it returns an empty one.
    while (payload.size() < bytes && source.readFrame(bits)) {
      uint8_t byte = 0;
      // Each bit is shifted in from the right, and any nonzero value counts as 1: 0 1 0 0 0 0 0 1
      // becomes 65.
      for (const double bit : bits) byte = static_cast<uint8_t>((byte << 1) | (bit != 0.0 ? 1 : 0));
      payload.push_back(byte);
    }
  } catch (const PartialFrameError& error) {
    throw qfengine::UsageError("--packet-bytes: the input's bits end part-way through a byte (" +
                               std::to_string(error.leftOver()) + " bits left over)");
  }
  return payload;
}

// The scale that puts the packets' peak at full scale: the header's symbols reach the
// alphabet's rms, which may lie beyond its largest part.
std::optional<double> packetScale(const qfengine::SampleFormat& format,
                                  const qfchain::PacketTransmitter& transmitter) {
  const qfsync::Constellation& alphabet = transmitter.constellation();
  // Starting from the rms matters for square alphabets: with parts of ±1 and ±3 the mean power is
  // 10, so the rms of about 3.16 exceeds the largest part, 3.
  double peak = std::sqrt(alphabet.meanPower());
  for (const std::complex<double> point : alphabet.points()) {
    peak = std::max({peak, std::abs(point.real()), std::abs(point.imag())});
  }
  return qfengine::peakScale(format.fullScale, transmitter.shaping().peakGain() * peak);
}

// The recording's metadata with the frame the packets were sent in, so that a receiver of
// the recording needs no packet option, and an annotation of each packet.
std::string packetMetadata(const std::string& text, const qfrecording::RecordedPackets& packets,
                           std::span<const qfrecording::SigmfAnnotation> annotations) {
  // The finished text is parsed, extended and written out again, so whatever planModulate recorded
  // stays beside the packets' entry.
  nlohmann::json metadata = nlohmann::json::parse(text);
  metadata["global"][qfrecording::sigmfKey(qfrecording::keys::PACKETS)] =
      qfrecording::packetRecord(packets);
  qfrecording::addAnnotations(metadata, annotations);
  return qfrecording::metadataText(metadata);
}

}  // namespace

int runPacketModulate(const std::string& modulePath, const ModulateCommand& command) {
  refusePacketConflicts(command);
  // The packet options are read before planModulate, so a bad one is reported without loading the
  // module.
  const size_t payloadBytes = command.packets.payloadBytes();
  const qfsync::PacketFormat format = command.packets.format();
  const uint64_t gap = parseWholeNumberOption("--gap", command.gap);
  ModulatePlan plan = planModulate(modulePath, command, [](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
  });
  const qfengine::SymbolAlphabet alphabet = qfengine::symbolAlphabet(command.model.dialogParams());
  if (!alphabet.bitInput) {
    throw qfengine::UsageError("--packet-bytes: a packet's payload is bits; give --input-type bit");
  }
  // The payload's bits a byte at a time, whatever the model's frame.
  plan.input->prepare(BITS_A_BYTE, alphabet);
  std::optional<qfchain::PacketTransmitter> transmitter;
  try {
    // plan.model is empty from here on. The transmitter refuses a format it cannot send with
    // invalid_argument, which is turned into a usage error.
    transmitter.emplace(std::move(plan.model), plan.shaping, format);
  } catch (const std::invalid_argument& error) {
    throw qfengine::UsageError("--packet-bytes: " + std::string(error.what()));
  }
  if (qfengine::isIntegerFormat(*plan.format) && command.scaleOption->count() == 0) {
    if (const std::optional<double> scale = packetScale(*plan.format, *transmitter)) {
      plan.scale = *scale;
    }
  }

  InterruptHandlers handlers;
  std::optional<qfrecording::RecordingOutputs> outputs;
  try {
    outputs.emplace(plan.outputPath, plan.metadata);
  } catch (const qfengine::UsageError&) {
    // A signal may be what made the open fail, so an interruption is looked for first and the
    // error is passed on only without one.
    stopIfInterrupted();
    throw;
  }
  handlers.restartCalls();
  qfrecording::OutputFile& output = outputs->samples();
  qfengine::StreamSink sink(output.stream(), *plan.format, output.label(), plan.scale);
  std::vector<qfrecording::SigmfAnnotation> annotations;
  const std::vector<double> silence(2 * GAP_SAMPLES_A_WRITE, 0.0);
  // Counts samples, not values, from the start of the output, gaps included.
  uint64_t position = 0;
  try {
    output.begin();
    uint16_t sequence = 0;
    for (std::vector<uint8_t> payload = readPayload(plan.input->source(), payloadBytes);
         !payload.empty(); payload = readPayload(plan.input->source(), payloadBytes)) {
      stopIfInterrupted();
      // position is zero only before the first packet, so silence goes between packets and not
      // before the first or after the last.
      if (position > 0) {
        for (uint64_t left = gap; left > 0;) {
          const size_t now = static_cast<size_t>(std::min<uint64_t>(left, GAP_SAMPLES_A_WRITE));
          sink.write(std::span<const double>(silence).first(2 * now));
          left -= now;
        }
        position += gap;
      }
      const std::vector<std::complex<double>> samples = transmitter->packet(payload, sequence);
      // The standard lets an array of complex<double> be read as doubles, real part then
      // imaginary, hence twice the size.
      sink.write(std::span<const double>(reinterpret_cast<const double*>(samples.data()),
                                         2 * samples.size()));
      qfrecording::SigmfAnnotation& annotation = annotations.emplace_back();
      // The annotation covers the packet without its gap: packets of 500 samples with a gap of 100
      // start at 0, 600 and 1200.
      annotation.sampleStart = position;
      annotation.sampleCount = samples.size();
      annotation.label = "packet " + std::to_string(sequence);
      annotation.comment = std::to_string(payload.size()) + " bytes";
      position += samples.size();
      // Sixteen bits wide, so 65535 is followed by 0, in the labels as well.
      ++sequence;
    }
    // Has to come before close, and after the loop, because the annotations are complete only
    // then.
    if (plan.metadata)
      outputs->replaceMetadata(packetMetadata(
          plan.metadata->text, {.format = format, .payloadBytes = payloadBytes, .gap = gap},
          annotations));
    outputs->close();
  } catch (...) {
    // Nothing is committed before the last packet: an old file stays as it was.
    outputs->closeIfCommitted();
    throw;
  }
  // Reached only when the outputs have closed without an error, so a failed run prints neither
  // this report nor the notices.
  reportQuantizing(sink, *plan.format, plan.scale);
  for (const std::string& line : plan.notices) std::fprintf(stderr, "%s\n", line.c_str());
  return 0;
}

}  // namespace qfcli
