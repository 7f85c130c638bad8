#include "cli/plot_title.h"

#include <cmath>
#include <cstdio>

namespace qfcli {
namespace {

constexpr int32_t SCHEME_PSK_CODE = 1;
constexpr int32_t SCHEME_DPSK_CODE = 2;
constexpr int32_t SCHEME_PAM_CODE = 3;
constexpr int32_t SCHEME_QAM_CODE = 4;
constexpr int32_t SCHEME_OQPSK_CODE = 6;

double first(const qfengine::DialogParams& params, int index) {
  const zyArray* array = params.get(index);
  const double* data = zyGetPr(array);
  return data != nullptr && zyGetNumberOfElements(array) > 0 ? data[0] : std::nan("");
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string powerRule(const qfengine::DialogParams& params) {
  const double rule = std::trunc(first(params, qfengine::DIALOG_POWER_TYPE));
  if (rule == 1) return "minimum distance " + number(first(params, qfengine::DIALOG_MIN_DISTANCE));
  if (rule == 3) return "peak power " + number(first(params, qfengine::DIALOG_PEAK_POWER));
  return "average power " + number(first(params, qfengine::DIALOG_AVG_POWER));
}

}  // namespace

std::string schemeTitle(const SymbolAlphabet& alphabet, const qfengine::DialogParams& params) {
  const std::string m = std::to_string(alphabet.tableSize);
  std::string title;
  switch (alphabet.scheme) {
    case SCHEME_PSK_CODE:
      title = m + "-PSK";
      break;
    case SCHEME_DPSK_CODE:
      title = m + "-DPSK";
      break;
    case SCHEME_PAM_CODE:
      title = m + "-PAM";
      break;
    case SCHEME_QAM_CODE:
      title = m + "-QAM";
      break;
    case SCHEME_OQPSK_CODE:
      title = "OQPSK";
      break;
    default:
      title = "general constellation of " + m + " points";
  }
  if (!alphabet.bitInput) {
    title += ", integer input";
  } else if (alphabet.scheme == SCHEME_OQPSK_CODE) {
    title += ", bit input (2 bits a symbol)";
  } else {
    title += ", bit input with " + std::string(alphabet.grayOrdering ? "Gray" : "binary") +
             " labels of " + std::to_string(alphabet.bits) + " bits";
  }
  if (alphabet.scheme == SCHEME_PAM_CODE || alphabet.scheme == SCHEME_QAM_CODE) {
    title += ", " + powerRule(params);
  }
  return title;
}

std::string settingsTitle(const SymbolAlphabet& alphabet, const qfengine::DialogParams& params,
                          const qfengine::SignalOptions& signal) {
  std::string title;
  if (alphabet.scheme != SCHEME_PAM_CODE && alphabet.scheme != qfengine::SCHEME_CODE_GENERAL) {
    title = "phase offset " + number(first(params, qfengine::DIALOG_PHASE_OFFSET)) + " rad, ";
  }
  const double n = std::trunc(first(params, qfengine::DIALOG_SAMPLES_PER_SYMBOL));
  if (alphabet.scheme == SCHEME_OQPSK_CODE) {
    // The quadrature part is delayed by N samples, half of the 2N a symbol lasts.
    title += "N = " + number(n) + " (" + number(2 * n) + " samples a symbol, Q delayed by " +
             number(n) + "), ";
  } else {
    title += number(n) + (n == 1 ? " sample" : " samples") + " per symbol, ";
  }
  if (signal.frameData == FRAME_SAMPLE_BASED) {
    title += "sample-based";
  } else if (signal.frameData == FRAME_UNRESOLVED) {
    title += "frame setting unresolved";
  } else {
    title += "frame-based";
  }
  return title;
}

}  // namespace qfcli
