/*
 * Builds the help and message phrases about sample formats from the engine's table, in table
 * order. Most of them pass a test and a text function to eachFormat, which collects one phrase for
 * each format that passes, and wordList joins the result. formatWords walks the table itself,
 * because one format can give several words.
 */
#include "cli/options/sample_format_text.h"

#include "cli/options/word_list.h"
#include "engine/sample_formats.h"

namespace qfcli {
namespace {

using qfengine::SampleFormat;

// The format's names, its own first: "ci16 or sc16".
std::string namesOf(const SampleFormat& format) {
  std::vector<std::string> names{std::string(format.name)};
  names.insert(names.end(), format.otherNames.begin(), format.otherNames.end());
  return wordList(names, "or");
}

// Text is a template parameter so that both lambdas and plain functions fit. The result is empty
// when no format passes the test.
template <typename Text>
std::vector<std::string> eachFormat(bool (*wanted)(const SampleFormat&), Text text) {
  std::vector<std::string> words;
  for (const SampleFormat& format : qfengine::sampleFormats()) {
    if (wanted(format)) words.push_back(text(format));
  }
  return words;
}

bool any(const SampleFormat&) {
  return true;
}

bool notInteger(const SampleFormat& format) {
  return !qfengine::isIntegerFormat(format);
}

bool recordable(const SampleFormat& format) {
  // An empty SigMF datatype marks a format that a recording cannot hold.
  return !format.sigmfDatatype.empty();
}

std::string name(const SampleFormat& format) {
  return std::string(format.name);
}

}  // namespace

std::string formatHelp() {
  const auto described = [](const SampleFormat& format) {
    return namesOf(format) + " (" + std::string(format.description) + ")";
  };
  std::string help;
  // Each non-integer format ends with a semicolon, so the integer formats come last and the words
  // about --scale attach to them alone.
  for (const std::string& text : eachFormat(notInteger, described)) help += text + "; ";
  return help + wordList(eachFormat(qfengine::isIntegerFormat, described), "and") +
         ", scaled by --scale; default: " + name(qfengine::defaultSampleFormat()) + ", " +
         name(qfengine::defaultRecordingFormat()) + " for a SigMF recording";
}

std::string scaleHelp() {
  const auto clip = [](const SampleFormat& format) {
    return "+-" + std::to_string(format.fullScale);
  };
  // Names and clip limits come from the same filter over the same table, so the first limit
  // belongs to the first name, and so on.
  return integerFormatNames() + ": multiply each I and Q by S, round to nearest and clip to " +
         wordList(eachFormat(qfengine::isIntegerFormat, clip), "or") +
         " (clipped and NaN samples are counted on stderr); default: the largest |I| or |Q| "
         "the model can give maps to full scale";
}

std::string formatChoices() {
  return wordList(eachFormat(any,
                             [](const SampleFormat& format) {
                               // Each other name gets its own brackets after the main one, as in
                               // "ci16 (sc16)".
                               std::string text(format.name);
                               for (std::string_view other : format.otherNames) {
                                 text += " (" + std::string(other) + ")";
                               }
                               return text;
                             }),
                  "or");
}

std::string integerFormatNames() {
  return wordList(eachFormat(qfengine::isIntegerFormat, name), "and");
}

std::string recordableFormatNames() {
  return wordList(eachFormat(recordable, name), "or");
}

std::vector<std::string> formatWords() {
  std::vector<std::string> words;
  for (const SampleFormat& format : qfengine::sampleFormats()) {
    words.emplace_back(format.name);
    // Other names become separate entries right after the main name, without brackets, so each
    // word can be typed as it stands.
    words.insert(words.end(), format.otherNames.begin(), format.otherNames.end());
  }
  return words;
}

}  // namespace qfcli
