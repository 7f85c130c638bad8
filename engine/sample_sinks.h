// Output samples written to a stream in one of three formats:
//   text  one element per line, "re im", each %.17g
//   cf64  interleaved little-endian float64 I/Q
//   cf32  interleaved little-endian float32 I/Q
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/sample_stream.h"

namespace qfengine {

enum class SampleFormat { text, cf64, cf32 };

std::optional<SampleFormat> parseSampleFormat(std::string_view name);

// A sink writing to the stream, which the caller keeps open and closes. A failed write
// throws UsageError naming `label`; OutputClosed when the stream is a pipe whose reader
// has gone (with SIGPIPE ignored).
std::unique_ptr<SampleSink> makeStreamSink(std::FILE* stream, SampleFormat format,
                                           std::string label);

}  // namespace qfengine
