/*
 * Holds the output formats in one constant table and answers each lookup by scanning it. The two
 * defaults are rows marked by a flag, and compile-time checks make sure that each flag marks
 * exactly one row. What the functions hand out points into the table itself, so it stays valid for
 * the whole run and must not be freed.
 */
#include "engine/sample_formats.h"

#include <algorithm>
#include <array>

#include "engine/sample_quantizer.h"

namespace qfengine {
namespace {

// Named arrays rather than lists written in the rows, because a span does not own its elements and
// needs storage that lasts as long as the table.
constexpr std::string_view CI16_OTHER_NAMES[] = {"sc16"};
constexpr std::string_view CI8_OTHER_NAMES[] = {"sc8"};

// Fields a row leaves out keep the defaults of SampleFormat, so text has 0 bytes and no SigMF
// datatype. The byte count covers both parts of a sample: 2 x 2 = 4 for ci16.
constexpr std::array FORMATS = {
    SampleFormat{.name = "text", .description = "'re im' per line, %.17g", .byDefault = true},
    SampleFormat{.name = "cf32",
                 .kind = SampleKind::floating,
                 .bytes = 2 * sizeof(float),
                 .sigmfDatatype = "cf32_le",
                 .description = "interleaved little-endian float32 I/Q: complex64, what numpy's "
                                "np.fromfile(f, np.complex64) and SDR tools read",
                 .recordingDefault = true},
    SampleFormat{.name = "cf64",
                 .kind = SampleKind::floating,
                 .bytes = 2 * sizeof(double),
                 .sigmfDatatype = "cf64_le",
                 .description = "the same in float64"},
    SampleFormat{.name = "ci16",
                 .otherNames = CI16_OTHER_NAMES,
                 .kind = SampleKind::integer,
                 .bytes = 2 * sizeof(int16_t),
                 .sigmfDatatype = "ci16_le",
                 .fullScale = fullScale<int16_t>(),
                 .description = "interleaved little-endian signed 16-bit I/Q"},
    // One byte a part has no byte order, and SigMF's name for it says none.
    SampleFormat{.name = "ci8",
                 .otherNames = CI8_OTHER_NAMES,
                 .kind = SampleKind::integer,
                 .bytes = 2 * sizeof(int8_t),
                 .sigmfDatatype = "ci8",
                 .fullScale = fullScale<int8_t>(),
                 .description = "signed 8-bit"},
};

constexpr auto countMarked(bool SampleFormat::*flag) {
  return std::count_if(FORMATS.begin(), FORMATS.end(),
                       [flag](const SampleFormat& format) { return format.*flag; });
}

// Dereferences the search result untested, so some row must carry the flag; the assertions below
// guarantee that for both flags.
constexpr const SampleFormat& theMarked(bool SampleFormat::*flag) {
  return *std::find_if(FORMATS.begin(), FORMATS.end(),
                       [flag](const SampleFormat& format) { return format.*flag; });
}

static_assert(countMarked(&SampleFormat::byDefault) == 1, "one format is the default");
// The count is tested first, so theMarked is evaluated only when there is a row to find.
static_assert(countMarked(&SampleFormat::recordingDefault) == 1 &&
                  !theMarked(&SampleFormat::recordingDefault).sigmfDatatype.empty(),
              "one format is a recording's default, and a recording holds it");

}  // namespace

std::span<const SampleFormat> sampleFormats() {
  return FORMATS;
}

// Compares whole names, so "sc16" finds the ci16 row through its other names, while "CI16" matches
// nothing and gives null.
const SampleFormat* findSampleFormat(std::string_view name) {
  for (const SampleFormat& format : FORMATS) {
    if (format.name == name) return &format;
    for (std::string_view other : format.otherNames) {
      if (other == name) return &format;
    }
  }
  return nullptr;
}

const SampleFormat& defaultSampleFormat() {
  return theMarked(&SampleFormat::byDefault);
}

const SampleFormat& defaultRecordingFormat() {
  return theMarked(&SampleFormat::recordingDefault);
}

}  // namespace qfengine
