/*
 * Registers the pulse options and turns them into a filter for the model. read() converts the text
 * into a Pulse, refusing options that the chosen shape does not use, and shape() passes the result
 * with the model's parameters to shapeModel(). Numeric ranges are not checked in read(). The
 * option pointers are set by addTo(), so it comes before either.
 */
#include "cli/options/pulse_options.h"

#include <stdexcept>
#include <vector>

#include "cli/options/model_options.h"
#include "cli/options/word_list.h"
#include "engine/errors.h"

namespace qfcli {
namespace {

const std::string GROUP = "Pulse";

// The shape's defaults, for the help texts.
const qfshaping::Pulse DEFAULTS;

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Refuses an option only when it was typed; its default beside another shape does no harm.
void refuseForeign(const CLI::Option* option, bool applies, const std::string& shapes) {
  if (option->count() > 0 && !applies) {
    throw qfengine::UsageError(option->get_name() + ": applies to --pulse " + shapes + " only");
  }
}

}  // namespace

std::string pulseNameList() {
  std::vector<std::string> names;
  for (const std::string_view name : qfshaping::pulseNames()) names.emplace_back(name);
  return wordList(names, "or");
}

void PulseOptions::addTo(CLI::App& command) {
  pulseOption =
      command
          .add_option("--pulse", pulse,
                      "the pulse each symbol is sent with: rect, the block's hold of N samples; "
                      "rrc or rc, the (root-)raised cosine; gaussian. A shaped pulse runs the "
                      "block at one sample a symbol and filters that up to N (2N for OQPSK, "
                      "each branch shaped, the quadrature one half a symbol late), with taps "
                      "scaled so that their squares sum to the output's samples a symbol: the "
                      "average power stays the constellation's. Symbol j's pulse peaks at "
                      "output sample j x N + D, D = span x N / 2 rounded up (span x N for "
                      "OQPSK); default: rect")
          ->type_name("PULSE")
          ->default_str(pulse)
          ->group(GROUP);
  // The default shown comes from a default-built Pulse, the same start that read() uses, so the
  // help and the value of an option left out agree.
  rolloffOption =
      command
          .add_option("--rolloff", rolloff, "rrc and rc: the excess bandwidth beta, 0 < beta <= 1")
          ->type_name("BETA")
          ->default_str(number(DEFAULTS.rolloff))
          ->group(GROUP);
  btOption =
      command
          .add_option("--bt", bt, "gaussian: the 3 dB bandwidth times the symbol period, above 0")
          ->type_name("BT")
          ->default_str(number(DEFAULTS.bt))
          ->group(GROUP);
  // No single default can be shown through default_str(), since it depends on the shape; the help
  // text names both.
  spanOption = command
                   .add_option("--span", span,
                               "the filter's length in symbols, 1 to " +
                                   std::to_string(qfshaping::MAX_SPAN) +
                                   ": span x N + 1 taps (one more "
                                   "when that is even); default: 10 for rrc and rc, 4 for gaussian")
                   ->type_name("SYMBOLS")
                   ->group(GROUP);
}

qfshaping::Pulse PulseOptions::read() const {
  const std::optional<qfshaping::PulseShape> shape = qfshaping::parsePulseShape(pulse);
  if (!shape) {
    throw qfengine::UsageError("--pulse: \"" + pulse + "\" is not " + pulseNameList());
  }
  qfshaping::Pulse result;
  result.shape = *shape;
  const bool cosine = *shape == qfshaping::PulseShape::rrc || *shape == qfshaping::PulseShape::rc;
  // These checks come before any number is read, so "--pulse rect --bt abc" is told that --bt does
  // not apply, not that abc is not a number.
  refuseForeign(rolloffOption, cosine, "rrc or rc");
  refuseForeign(btOption, *shape == qfshaping::PulseShape::gaussian, "gaussian");
  refuseForeign(spanOption, *shape != qfshaping::PulseShape::rect, "rrc, rc or gaussian");
  if (rolloffOption->count() > 0) result.rolloff = parseNumberOption("--rolloff", rolloff);
  if (btOption->count() > 0) result.bt = parseNumberOption("--bt", bt);
  if (spanOption->count() > 0) {
    const uint64_t symbols = parseWholeNumberOption("--span", span);
    // Capped before the narrowing to int. Otherwise 4294967300 could wrap to 4 and pass for a
    // valid span; capped, it becomes MAX_SPAN + 1, which is still out of range.
    result.span = static_cast<int>(std::min<uint64_t>(symbols, qfshaping::MAX_SPAN + 1));
  }
  return result;
}

std::optional<qfshaping::Shaping> PulseOptions::shape(qfengine::DialogParams& params) const {
  try {
    // The parameters go in by non-const reference, so shapeModel() may change them; a caller
    // should not rely on values it copied out earlier.
    return qfshaping::shapeModel(read(), params);
  } catch (const std::invalid_argument& error) {
    // Only "--" is put in front, so the text of the exception has to begin with the bare name of
    // the option at fault.
    throw qfengine::UsageError("--" + std::string(error.what()));
  }
}

}  // namespace qfcli
