// The formats a run's output samples can be written in, in the one table that the sinks and
// the sample reader, qfmod's options, help and completion, and the SigMF writers of qfmod and of
// the Python package read. A new format is a row here; a new width of part is also its type in
// SamplePartTypes below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <tuple>
#include <type_traits>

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

// The types one I/Q part of a binary format can have: the reader and the sinks hold a
// conversion for each, and pick it from a format's kind and size. A format whose part is one
// of these is its row alone; another width of part is also its type here (and, for an
// integer, the quantizer's instance of it, sample_quantizer.cpp).
using SamplePartTypes = std::tuple<float, double, int16_t, int8_t>;

template <typename Part>
constexpr SampleKind kindOfPart() {
  return std::is_floating_point_v<Part> ? SampleKind::floating : SampleKind::integer;
}

// use(std::type_identity<Part>{}) for the part type of a binary format, or nothing for text
// and for a kind and size that no type of SamplePartTypes has.
template <typename Result, typename Use>
std::optional<Result> withPartType(const SampleFormat& format, Use&& use) {
  std::optional<Result> result;
  const auto matches = [&]<typename Part>(std::type_identity<Part> part) {
    if (format.kind != kindOfPart<Part>() || format.bytes != 2 * sizeof(Part)) return false;
    result = use(part);
    return true;
  };
  [&]<typename... Parts>(std::type_identity<std::tuple<Parts...>>) {
    (matches(std::type_identity<Parts>{}) || ...);
  }(std::type_identity<SamplePartTypes>{});
  return result;
}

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
