// A transmit pulse: the shape that each symbol is sent with after the block's one sample a
// symbol, with its parameters and the names front ends read it by. The rectangular pulse
// is the block's own hold and needs no filter.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qfshaping {

enum class PulseShape { rect, rrc, rc, gaussian };

struct Pulse {
  PulseShape shape = PulseShape::rect;
  double rolloff = 0.35;    // rrc and rc: the excess bandwidth beta, 0 < beta <= 1
  double bt = 0.3;          // gaussian: the 3 dB bandwidth times the symbol period, to 100
  std::optional<int> span;  // in symbols; none takes the shape's default (defaultSpan)
};

// "rect", "rrc", "rc", "gaussian", in that order.
std::span<const std::string_view> pulseNames();
std::string_view pulseName(PulseShape shape);
std::optional<PulseShape> parsePulseShape(std::string_view name);

// 10 symbols for rrc and rc, 4 for gaussian, 0 for rect (which has no filter).
int defaultSpan(PulseShape shape);
// The span a pulse uses: its own, or its shape's default when it gives none.
int spanOf(const Pulse& pulse);

// "root-raised-cosine pulse, rolloff 0.35, span 10": the pulse in a title; "" for rect.
std::string pulseTitle(const Pulse& pulse);

// The largest bandwidth-time product of the Gaussian pulse: far above any in use (0.2 to 1),
// where the pulse is already narrower than a hundredth of a symbol, and low enough that its
// exponent stays finite at every tap.
inline constexpr double MAX_BT = 100.0;

// The largest span accepted, in symbols.
inline constexpr int MAX_SPAN = 256;

// The most taps a filter may have (span times the output's samples a symbol, plus one).
inline constexpr long MAX_TAPS = 1L << 20;

// What is wrong with the pulse's parameters for an output of `samplesPerSymbol` samples a
// symbol, one sentence that begins with the parameter's name (rolloff, bt, span), or
// nothing. Only the parameters of its shape are judged.
std::optional<std::string> pulseProblem(const Pulse& pulse, int samplesPerSymbol);

}  // namespace qfshaping
