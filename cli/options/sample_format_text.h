// The sample formats as qfmod's help, messages and completion name them, all read from the
// engine's table (engine/sample_formats.h).
#pragma once

#include <string>
#include <vector>

namespace qfcli {

// --format's help: each format with its other names and what it holds, and the defaults.
std::string formatHelp();
// --scale's help: the integer formats and the full scale each clips to.
std::string scaleHelp();
// "text, cf32, cf64, ci16 (sc16) or ci8 (sc8)": every name --format takes.
std::string formatChoices();
// "ci16 and ci8": the formats that take a scale.
std::string integerFormatNames();
// "cf32, cf64, ci16 or ci8": the formats a SigMF recording holds.
std::string recordableFormatNames();
// Every name --format takes, other names included, for the completion to offer.
std::vector<std::string> formatWords();

}  // namespace qfcli
