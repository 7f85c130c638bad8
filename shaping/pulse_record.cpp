/*
 * Writes a run's pulse as JSON fields and rebuilds a Pulse from them. Reading checks the name
 * first, since the shape decides which parameter must be present, then the types of the parameter
 * and the span. Ranges are left to pulseProblem, and the delay and flush fields are not read back.
 */
#include "shaping/pulse_record.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace qfshaping {

nlohmann::json pulseRecord(const std::optional<Shaping>& shaping, bool flushed) {
  if (!shaping) return {{"pulse", pulseName(PulseShape::rect)}, {"delay", 0}};
  const Pulse& pulse = shaping->pulse;
  nlohmann::json fields = {{"pulse", pulseName(pulse.shape)}};
  if (pulse.shape == PulseShape::gaussian) {
    fields["bt"] = pulse.bt;
  } else {
    fields["rolloff"] = pulse.rolloff;
  }
  fields["span"] = spanOf(pulse);
  fields["delay"] = shaping->delay();
  fields["flush"] = flushed;
  return fields;
}

Pulse pulseFromRecord(const nlohmann::json& fields) {
  Pulse pulse;
  if (!fields.contains("pulse")) return pulse;
  const nlohmann::json& name = fields.at("pulse");
  // A name that is not a string takes the same path as an unknown one, so get never meets the
  // wrong type.
  const std::optional<PulseShape> shape =
      name.is_string() ? parsePulseShape(name.get<std::string>()) : std::nullopt;
  if (!shape) throw std::invalid_argument("pulse " + name.dump() + " is not a pulse's name");
  pulse.shape = *shape;
  if (pulse.shape == PulseShape::rect) return pulse;
  const char* parameter = pulse.shape == PulseShape::gaussian ? "bt" : "rolloff";
  if (!fields.contains(parameter) || !fields.at(parameter).is_number()) {
    throw std::invalid_argument(std::string(parameter) + " is missing or not a number");
  }
  (pulse.shape == PulseShape::gaussian ? pulse.bt : pulse.rolloff) =
      fields.at(parameter).get<double>();
  if (!fields.contains("span") || !fields.at("span").is_number_integer()) {
    throw std::invalid_argument("span is missing or not a whole number");
  }
  // Held to what an int takes as --span holds it: any span out of range is refused by the
  // pulse's own check, with its message.
  const nlohmann::json& span = fields.at("span");
  // Unsigned values are clamped in their own type, because one above the int64_t range would turn
  // negative if read as signed. A span of 300 becomes 257 and -5 becomes 0, both still outside 1
  // to MAX_SPAN.
  pulse.span = span.is_number_unsigned()
                   ? static_cast<int>(std::min<uint64_t>(span.get<uint64_t>(), MAX_SPAN + 1))
                   : static_cast<int>(std::clamp<int64_t>(span.get<int64_t>(), 0, MAX_SPAN + 1));
  return pulse;
}

}  // namespace qfshaping
