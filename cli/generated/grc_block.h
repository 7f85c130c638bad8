// The GNU Radio Companion description of the Python block quarnelflux.gr.modulator, written by
// qfmod at build time so that its scheme choices and defaults come from the schemes' rows.
#pragma once

#include <string>

namespace qfcli {

// The whole .block.yml text.
std::string grcBlockDescription();

}  // namespace qfcli
