// The pulse that the Python front ends (Modulator, Demodulator, ber) ask for by name and
// parameters, read in one place.
#pragma once

#include <optional>
#include <string>

#include "shaping/pulse.h"

namespace qfpython {

// An unknown name is a ValueError naming the valid ones.
qfshaping::Pulse pulseOf(const std::string& name, double rolloff, double bt,
                         std::optional<int> span);

}  // namespace qfpython
