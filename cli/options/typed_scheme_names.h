// Schemes typed as other tools and papers name them ("16qam", "qam16", "16-QAM", "8psk",
// "qpsk", "bpsk"), which name no scheme code: the options that stand for each, for the
// message that refuses the name.
#pragma once

#include <string>
#include <string_view>

namespace qfcli {

// "--scheme qam --m-ary 16" for "16qam", "qam16" or "16-QAM"; "--scheme psk --m-ary 4" and
// how the phase offset places the points for "qpsk"; "--scheme qam" for "QAM". Empty for any
// other text.
std::string typedSchemeOptions(std::string_view text);

}  // namespace qfcli
