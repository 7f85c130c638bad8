// A SigMF recording read back in one pass over its metadata: the sample format of its data
// file, its rate and the integer formats' scale, and, from the "quarnelflux" extension
// fields, the model it was made with, so that a receiver rebuilds the very model that sent
// it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/dialog_param_rows.h"
#include "engine/sample_formats.h"
#include "engine/sample_reader.h"
#include "engine/signal_options.h"
#include "recording/files.h"
#include "recording/packet_record.h"
#include "recording/sigmf_keys.h"
#include "shaping/pulse.h"

namespace qfrecording {

struct RecordedModel {
  qfengine::DialogParams params;
  qfengine::SignalOptions signal;
  qfshaping::Pulse pulse;  // the pulse the samples were sent with; rect when not recorded
  bool flushed = false;    // whether the data ends with the filter's tail
};

struct Recording {
  SigmfPaths paths;
  std::string metadataText;  // the metadata file as read, which parsed as JSON
  std::string datatype;      // core:datatype as stated
  const qfengine::SampleFormat* format = nullptr;
  bool bigEndian = false;  // the format's parts in big-endian order (a datatype ending _be)
  // The first capture's core:sample_start: the samples of the data file before it belong to
  // no capture, and are not read.
  uint64_t sampleStart = 0;
  std::optional<double> sampleRate;
  std::optional<double> scale;
  // The model the extension fields state; none only when a recording without any of them
  // was read with ModelNeed::optional.
  std::optional<RecordedModel> model;
  // The packet frame a packet run recorded, when it was one.
  std::optional<RecordedPackets> packets;
};

// The most bytes a metadata file may hold, and how deep its values may nest: a recording
// qfmod writes holds a few kilobytes, its values three levels deep, and an annotation of a
// hundred or two bytes for each packet, which spans hundreds of samples. So the metadata may
// hold MAX_METADATA_BYTES or as many bytes as its data file, whichever is more: what a
// packet run or a receiver writes is always read back, and a small recording cannot make the
// reader hold more than a few megabytes.
inline constexpr size_t MAX_METADATA_BYTES = size_t{4} << 20;
inline constexpr int MAX_METADATA_NESTING = 16;

// Whether a recording must state its model: a receiver needs one, a reader of samples does
// not.
enum class ModelNeed { required, optional };

// The recording of NAME.sigmf-data or NAME.sigmf-meta, its metadata file opened and parsed
// once. Throws UsageError naming the metadata file when it cannot be read (with the system's
// reason), is larger than both MAX_METADATA_BYTES and its data file or nests deeper than
// MAX_METADATA_NESTING, is not JSON, names a datatype of no format qfmod writes (in either byte
// order, where SigMF names both), lacks a field the model needs or holds one that no model takes.
// With ModelNeed::optional, a recording without any extension field (another tool's) has no model;
// one with some of them must have all. Each recorded number that an option of qfmod also gives
// is held to that option's range: the dimensions, the scale, the pulse's span.
Recording readRecording(const std::string& path, ModelNeed need = ModelNeed::required);

// The recording's data file, opened and past the samples before its first capture, and the
// reader of its samples, an integer format's parts divided by `scale`. Throws UsageError
// naming the data file when it cannot be read or holds fewer samples than the first
// capture's start.
struct RecordedSamples {
  OpenFile file;
  std::unique_ptr<qfengine::StreamSampleReader> reader;
};
RecordedSamples openRecordedSamples(const Recording& recording, double scale);

}  // namespace qfrecording
