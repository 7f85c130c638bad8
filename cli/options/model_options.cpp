/*
 * Turns the command line's text into the model's parameters and signal settings. Registration
 * binds CLI11 to the strings inside ModelOptions, so parsing only stores text. dialogParams() then
 * converts the parameter texts, and signalOptions() converts the rest with the help of the values
 * dialogParams() gave. Reading late lets a bad value be refused as a UsageError that names its
 * option and quotes the text. Both readers follow option pointers that registration sets, so
 * register first, and keep the object in place until parsing is over. The number readers here
 * serve the packet and pulse options too.
 */
#include "cli/options/model_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "cli/options/array_literal.h"
#include "cli/options/dialog_param_text.h"
#include "cli/options/port_shape_text.h"
#include "cli/options/scheme_lists.h"
#include "cli/options/word_list.h"
#include "engine/errors.h"
#include "engine/typed_scheme_names.h"

namespace qfcli {

double parseNumberOption(const std::string& option, const std::string& text) {
  double value = 0.0;
  if (!parseNumber(text, value)) {
    throw qfengine::UsageError(option + ": \"" + text + "\" is not a number");
  }
  return value;
}

double parsePositiveNumberOption(const std::string& option, const std::string& text) {
  const double value = parseNumberOption(option, text);
  // Written as a negated test so that NaN is refused as well: NaN > 0.0 is false. The isfinite()
  // test then refuses infinity, which is greater than 0.
  if (!(value > 0.0 && std::isfinite(value))) {
    throw qfengine::UsageError(option + ": \"" + text + "\" is not a positive finite number");
  }
  return value;
}

uint64_t parseWholeNumberOption(const std::string& option, const std::string& text) {
  // Only bare digits pass, so "", "+5", "-1", " 7" and "1e3" are all refused before any
  // arithmetic.
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  uint64_t value = 0;
  bool fits = digits;
  for (size_t i = 0; fits && i < text.size(); ++i) {
    const auto digit = static_cast<uint64_t>(text[i] - '0');
    // Tests for overflow before the step is taken: value * 10 + digit fits exactly when value is
    // at most (UINT64_MAX - digit) / 10. After 1844674407370955161, a digit 5 is accepted and
    // gives UINT64_MAX, while a digit 6 lowers the limit to 1844674407370955160 and is refused.
    // The product below may then wrap, but the loop ends and the value is never returned.
    fits = value <= (UINT64_MAX - digit) / 10;
    value = value * 10 + digit;
  }
  if (!fits) {
    throw qfengine::UsageError(option + ": \"" + text + "\" is not a whole number from 0 to " +
                               std::to_string(UINT64_MAX));
  }
  return value;
}

namespace {

// Looks like a name someone meant as a code (letters, digits, dashes; a letter first),
// rather than a mistyped number or literal.
bool looksLikeName(const std::string& text) {
  // A text such as "16qam" starts with a digit and so does not count as a name. The casts matter
  // because the <cctype> functions are undefined for a negative char, which a non-ASCII byte can
  // be.
  if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_';
  });
}

// The options that stand for a scheme typed as other tools name it ("--scheme qam --m-ary 16"
// for "16qam"); empty for any other text.
std::string typedSchemeOptions(std::string_view text) {
  const std::optional<qfengine::TypedScheme> typed = qfengine::typedScheme(text);
  if (!typed) return "";
  std::string options = "--scheme " + schemeName(SCHEME_TRAITS[typed->scheme]);
  // An mAry of 0 leaves --m-ary out of the suggestion.
  if (typed->mAry > 0) options += " --m-ary " + std::to_string(typed->mAry);
  if (typed->quarterTurnNote) {
    options +=
        ", adding --phase-offset 0.7853981633974483 (pi/4) for its points at odd multiples of "
        "pi/4 as other tools place them (point i lies at i pi/2 plus the offset)";
  }
  return options;
}

}  // namespace

qfhost::ArrayPtr parseDialogParamOption(int index, const std::string& option,
                                        const std::string& text) {
  // The index is not checked, so it must be a valid row of the table.
  const qfengine::DialogParamRow& row = qfengine::dialogParamRows()[index];
  try {
    // The normal parse comes first; the text is examined further only once it has failed. The
    // explanations run from the most specific to the most general: a scheme as other tools name
    // it, then a broken number or literal, then an unknown code name.
    return parseDialogParamValue(index, text);
  } catch (const qfengine::UsageError& error) {
    const std::string typed = index == PARAM_MOD_SCHEME ? typedSchemeOptions(text) : "";
    if (!typed.empty()) {
      throw qfengine::UsageError(option + ": \"" + text + "\" is not a scheme name; give " + typed);
    }
    double ignored = 0.0;
    // The parser's own message is kept for a parameter without codes, for text that is not shaped
    // like a name, and for letters that still read as a number, as strtod does with "inf". It goes
    // out unchanged under the parameter's own --name; any other option text is put in front of it.
    if (row.codes.empty() || !looksLikeName(text) || parseNumber(text, ignored)) {
      throw qfengine::UsageError(option == "--" + std::string(row.option)
                                     ? std::string(error.what())
                                     : option + ": " + error.what());
    }
    std::vector<std::string> names;
    for (const qfengine::CodeName& code : row.codes) names.emplace_back(code.name);
    // The range is taken from the first and last rows of the code list, so the list must stay in
    // ascending order without gaps for this message to be true.
    throw qfengine::UsageError(option + ": unknown name \"" + text + "\"; expected " +
                               wordList(names, "or") + " (or their codes " +
                               std::to_string(row.codes.front().code) + " to " +
                               std::to_string(row.codes.back().code) + ")");
  }
}

namespace {

// Adds the option's name to the message, since parsePortShape() knows only the text and could not
// tell --input-dims from --output-dims.
qfengine::PortShape parseDims(const std::string& option, const std::string& text) {
  try {
    return parsePortShape(text);
  } catch (const qfengine::UsageError& error) {
    throw qfengine::UsageError(option + ": " + error.what());
  }
}

// Other names of a parameter's option, as other tools spell it, which qfmod takes as the
// option itself. The parameter table keeps one name a parameter, the one every interface
// uses; these are the command line's alone.
struct OptionAlias {
  int index;
  const char* name;
};
// An alias needs just a row here. It must not be a name already registered on the same subcommand,
// as CLI11 refuses duplicates. Values given through an alias are still reported under the
// parameter's main name, because dialogParams() builds its messages from the table.
constexpr OptionAlias OPTION_ALIASES[] = {{PARAM_SAMPLES_PER_SYMBOL, "--sps"}};

// "--samples-per-symbol,--sps": the names CLI11 takes for the parameter's option.
std::string optionNames(int index) {
  std::string names = "--" + std::string(qfengine::dialogParamRows()[index].option);
  for (const OptionAlias& alias : OPTION_ALIASES) {
    if (alias.index == index) names += std::string(",") + alias.name;
  }
  return names;
}

}  // namespace

void ModelOptions::addTo(CLI::App& command) {
  addParametersTo(command);
  addSignalTo(command);
}

void ModelOptions::addParametersTo(CLI::App& command) {
  const auto rows = qfengine::dialogParamRows();
  // The scheme first, as it decides what the others mean; then the table's order.
  std::vector<int> order{PARAM_MOD_SCHEME};
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    if (i != PARAM_MOD_SCHEME) order.push_back(i);
  }
  for (int i : order) {
    const qfengine::DialogParamRow& row = rows[i];
    // The default is stored as text before parsing, so dialogParams() can read every parameter the
    // same way, whether it was typed or left out.
    params[i] = defaultText(i);
    std::string help(dialogParamHelp(i));
    for (size_t c = 0; c < row.codes.size(); ++c) {
      help += c == 0 ? "; codes " : ", ";
      help += std::string(row.codes[c].name) + "=" + std::to_string(row.codes[c].code);
    }
    // CLI11 keeps a reference to params[i] and writes the typed text there. The default_str() call
    // affects only what the help shows; the working default is the assignment above.
    paramOptions[i] =
        command.add_option(optionNames(i), params[i], help)
            ->type_name(row.codes.empty() ? "ARRAY" : "NAME")
            ->default_str(defaultText(i))
            ->group("Model parameters (arrays: '' empty, 1.5, 1,0,-1 row, 1;0;-1 column)");
  }
}

void ModelOptions::addSignalTo(CLI::App& command) {
  const std::string signal = "Signal";
  frameBased = command.add_flag("--frame-based")
                   ->description("each frame of input values gives one frame of samples [default]")
                   ->group(signal);
  sampleBased = command.add_flag("--sample-based")
                    ->description(
                        "the input is one symbol at a time, each giving N samples (2N for "
                        "OQPSK); default: frame-based")
                    ->group(signal);
  frameUnresolved =
      command.add_flag("--frame-unresolved")
          ->description(
              "leave the input's frame setting unresolved, for the block to decide; default: "
              "frame-based")
          ->group(signal);
  // In CLI11 an exclusion holds in both directions, so these calls cover all three pairs and at
  // most one of the flags can be set when signalOptions() reads them.
  frameBased->excludes(sampleBased)->excludes(frameUnresolved);
  sampleBased->excludes(frameUnresolved);
  inputDimsOption =
      command
          .add_option("--input-dims", inputDims,
                      "size of an input frame: W values, or R rows by C columns (RxC); "
                      "default: one symbol (k bits or one integer) when --output-dims is not "
                      "given either")
          ->type_name("D")
          ->group(signal);
  outputDimsOption =
      command
          .add_option("--output-dims", outputDims,
                      "size of an output frame to ask for (W or RxC), after the input's when "
                      "both are given; default: none")
          ->type_name("D")
          ->group(signal);
  rates.addTo(command, signal);
  command
      .add_option("--offset", offset,
                  "time of the first frame or symbol, in seconds, on the side whose sample "
                  "time is given (the output's for a rate)")
      ->type_name("O")
      ->default_str("0")
      ->group(signal);
}

qfengine::DialogParams ModelOptions::dialogParams() const {
  qfengine::DialogParams values;
  const auto rows = qfengine::dialogParamRows();
  for (int i = 0; i < NUM_DIALOG_PARAMS; ++i) {
    values.set(i, parseDialogParamOption(i, "--" + std::string(rows[i].option), params[i]));
  }
  // A scheme that takes one M alone has it without being told.
  if (paramOptions[PARAM_M_ARY]->count() == 0) {
    // This must follow the loop, as it needs the scheme already converted, and it replaces the
    // table's default M read there. The test is on the option's count and not on its text, so an M
    // typed by the user is kept even when it equals the default.
    values.set(PARAM_M_ARY,
               qfhost::makeScalar(qfengine::defaultMAry(values.code(PARAM_MOD_SCHEME))));
  }
  return values;
}

qfengine::SignalOptions ModelOptions::signalOptions(const qfengine::DialogParams& values,
                                                    int32_t samplesPerBlockSample) const {
  // With neither flag below given, the frame setting SignalOptions starts with stands;
  // --frame-based only states that choice and conflicts with the other two.
  qfengine::SignalOptions signal;
  if (sampleBased->count() > 0) signal.frameData = FRAME_SAMPLE_BASED;
  if (frameUnresolved->count() > 0) signal.frameData = FRAME_UNRESOLVED;
  // Dimensions are set only when their option was given, so that a shape left out stays distinct
  // from one asked for.
  if (inputDimsOption->count() > 0) signal.inputDims = parseDims("--input-dims", inputDims);
  if (outputDimsOption->count() > 0) signal.outputDims = parseDims("--output-dims", outputDims);
  rates.applyTo(signal, values, samplesPerBlockSample);
  // Read even when not given, from the text "0". The sign is not checked here.
  signal.offset = parseNumberOption("--offset", offset);
  return signal;
}

}  // namespace qfcli
