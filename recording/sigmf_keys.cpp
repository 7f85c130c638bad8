/*
 * Converts between program values and the text a recording stores, using the same tables in both
 * directions so that what is written can be looked up again. Extension keys get their prefix and
 * underscores in one function, and both file names are built from one base name. The functions
 * share only constants, so they can be called in any order.
 */
#include "recording/sigmf_keys.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "quarnelflux/block_record.h"

namespace qfrecording {
namespace {

constexpr const char* DATA_SUFFIX = ".sigmf-data";
constexpr const char* META_SUFFIX = ".sigmf-meta";

// The length test comes first because the subtraction would wrap around for a text shorter than
// the suffix.
bool endsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct FrameSettingName {
  int32_t frameData;
  const char* name;
};

constexpr FrameSettingName FRAME_SETTINGS[] = {{FRAME_BASED, "frame-based"},
                                               {FRAME_SAMPLE_BASED, "sample-based"},
                                               {FRAME_UNRESOLVED, "unresolved"}};

struct NonFiniteName {
  double value;
  const char* name;
};

// recordedNumber picks these entries by index, so their order must stay; the two lookups by text
// do not depend on it.
constexpr NonFiniteName NON_FINITE[] = {{std::numeric_limits<double>::quiet_NaN(), "NaN"},
                                        {std::numeric_limits<double>::infinity(), "Infinity"},
                                        {-std::numeric_limits<double>::infinity(), "-Infinity"}};

}  // namespace

// "input-dims" becomes "quarnelflux:input_dims". Names that differ only in '-' and '_' share one
// key.
std::string sigmfKey(std::string_view name) {
  std::string text = std::string(EXTENSION) + ":" + std::string(name);
  for (char& c : text) {
    if (c == '-') c = '_';
  }
  return text;
}

// The colon belongs to the prefix, so a key that merely begins with the same letters does not
// match.
bool isExtensionKey(std::string_view key) {
  const std::string prefix = std::string(EXTENSION) + ":";
  return key.substr(0, prefix.size()) == prefix;
}

bool isSigmfDataName(const std::string& path) {
  return endsWith(path, DATA_SUFFIX);
}

bool isSigmfName(const std::string& path) {
  return isSigmfDataName(path) || endsWith(path, META_SUFFIX);
}

// "run", "run.sigmf-data" and "run.sigmf-meta" all give the same pair of paths.
SigmfPaths sigmfPaths(const std::string& output) {
  std::string base = output;
  for (const char* suffix : {DATA_SUFFIX, META_SUFFIX}) {
    if (endsWith(base, suffix)) base.resize(base.size() - std::strlen(suffix));
  }
  return {base + DATA_SUFFIX, base + META_SUFFIX};
}

const char* frameSettingName(int32_t frameData) {
  for (const FrameSettingName& setting : FRAME_SETTINGS) {
    if (setting.frameData == frameData) return setting.name;
  }
  // A value outside the table gets the first entry's name, "frame-based", so the result is never
  // null.
  return FRAME_SETTINGS[0].name;
}

std::optional<int32_t> frameSettingNamed(std::string_view name) {
  for (const FrameSettingName& setting : FRAME_SETTINGS) {
    if (name == setting.name) return setting.frameData;
  }
  return std::nullopt;
}

nlohmann::json recordedNumber(double value) {
  if (std::isnan(value)) return NON_FINITE[0].name;
  if (std::isinf(value)) return value > 0 ? NON_FINITE[1].name : NON_FINITE[2].name;
  return value;
}

double numberRecorded(const nlohmann::json& value) {
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    for (const NonFiniteName& number : NON_FINITE) {
      if (text == number.name) return number.value;
    }
  }
  // Plain numbers arrive here, and so do strings outside the table, for which get throws.
  return value.get<double>();
}

bool isNonFiniteName(const nlohmann::json& value) {
  if (!value.is_string()) return false;
  const std::string& text = value.get_ref<const std::string&>();
  for (const NonFiniteName& number : NON_FINITE) {
    if (text == number.name) return true;
  }
  return false;
}

}  // namespace qfrecording
