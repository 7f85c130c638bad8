// The Eb/N0 points of a bit-error-rate sweep as the command line gives them: a comma list of
// values in dB and ranges FROM:TO (steps of 1 dB) or FROM:TO:STEP, each range ending at the
// last step that does not pass TO.
#pragma once

#include <string>
#include <vector>

namespace qfcli {

// Throws UsageError naming `option` for a text that is not such a list, a step that is not
// above 0, or more than MAX_EBN0_POINTS points.
std::vector<double> parseEbN0Points(const std::string& option, const std::string& text);

inline constexpr size_t MAX_EBN0_POINTS = 1000;

}  // namespace qfcli
