// The formats a run's output samples can be written in, in the one table that the sinks,
// qfmod's options, help and completion, and the SigMF writers of qfmod and of the Python
// package read. A new format is a row here; a new kind of sample (another width of float or
// integer) is also its conversion in the sink (sample_sinks.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qfengine {

// How a format holds a sample: a line of text, or interleaved little-endian I/Q parts as
// IEEE floats or as signed integers scaled to full scale (see sample_quantizer.h).
enum class SampleKind { text, floating, integer };

struct SampleFormat {
  std::string_view name;
  std::span<const std::string_view> otherNames = {};  // names qfmod also takes for it
  SampleKind kind = SampleKind::text;
  size_t bytes = 0;                     // of one complex sample; 0 for text, whose lines vary
  std::string_view sigmfDatatype = {};  // empty when no SigMF recording holds it
  int32_t fullScale = 0;                // the largest magnitude an integer format writes
  std::string_view description = {};    // what qfmod's --format help says of it
  bool byDefault = false;               // what a run writes when no format is named
  bool recordingDefault = false;        // what a SigMF recording holds when none is named
};

// Every format, in the order qfmod lists them.
std::span<const SampleFormat> sampleFormats();

// The format with this name or other name, if any; names are case-sensitive.
const SampleFormat* findSampleFormat(std::string_view name);

const SampleFormat& defaultSampleFormat();
const SampleFormat& defaultRecordingFormat();

inline bool isIntegerFormat(const SampleFormat& format) {
  return format.kind == SampleKind::integer;
}

}  // namespace qfengine
