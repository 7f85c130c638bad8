// A shaped run's pulse as a recording's metadata holds it, and the pulse read back from it:
// the fields "pulse" (its name), "rolloff" or "bt" (its shape's parameter), "span" (in
// symbols), "delay" (in output samples: symbol j's pulse peaks at sample j x the samples a
// symbol + delay) and "flush" (whether the recording ends with the filter's tail). The
// rectangular pulse is "pulse" "rect" with delay 0 alone.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

#include "shaping/shaped_model.h"

namespace qfshaping {

// The fields, for a writer to put under its namespace.
nlohmann::json pulseRecord(const std::optional<Shaping>& shaping, bool flushed);

// The pulse those fields describe; the rectangular pulse when there is no "pulse" field.
// Throws std::invalid_argument for a field that is not one pulseRecord writes.
Pulse pulseFromRecord(const nlohmann::json& fields);

}  // namespace qfshaping
