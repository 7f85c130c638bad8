// What each modulation scheme code means, one row per scheme: everything the block's folders
// and the front ends ask of a scheme. Adding a scheme is a row here, a constellation writer
// and its entry in the writers' table (docs/adding-a-scheme.md).
#pragma once

#include <cstdint>
#include <string_view>

#include "quarnelflux/dialog_params.h"

// What a table entry is and how the mapper turns it into the symbol it sends.
enum class SchemeSymbol : uint8_t {
  none,          // not a scheme code: nothing is mapped
  point,         // the entry is the complex point
  amplitude,     // a real amplitude on the in-phase axis
  phaseTurn,     // a real increment that turns the running phase (the DPSK step)
  delayedPoint,  // a complex point whose quadrature part is sent half a symbol late
};

// The closed form that gives a scheme's bit-error rate over white Gaussian noise with the
// nearest point decided (the link measurement holds its counts against it).
enum class ErrorRateForm : uint8_t {
  unionBound,  // none exact: the union bound over the points
  circle,      // M points equally spaced round one circle, in index order
  phaseSteps,  // M phase steps, detected between consecutive symbols
  grid,        // equally spaced levels per axis, the label a column part over a row part
               // (a grid folded into a cross takes the union bound)
};

// What integer input asks of M beyond a whole number of at least 2.
enum class IntegerMAry : uint8_t { anyWhole, even, powerOfTwo };

struct SchemeTraits {
  std::string_view name;   // the code's name in every front end (--scheme psk)
  std::string_view label;  // the name people read: in titles, before M ("16-QAM")
  SchemeSymbol symbol;
  bool scaledByPower;        // the power type selects the spacing of the points
  bool grayPerAxis;          // a Gray label is decoded per axis: column bits over row bits
  bool pointsGiven;          // the points are the constellation parameters, M their count
  IntegerMAry integerMAry;   // M's further rule for integer input
  int32_t fixedPoints;       // a table of this many points, 2 bits a symbol and no ordering;
                             // 0 when M gives the points
  bool turnedByPhaseOffset;  // the phase offset rotates its points or steps
  ErrorRateForm errorRate;   // the closed form of its bit-error rate

  // The table holds reals (one double an entry) rather than complex points.
  constexpr bool realTable() const {
    return symbol == SchemeSymbol::amplitude || symbol == SchemeSymbol::phaseTurn;
  }
  // Output periods of N samples each symbol takes: two when the quadrature part is delayed.
  constexpr int32_t periodsPerSymbol() const {
    return symbol == SchemeSymbol::delayedPoint ? 2 : 1;
  }
};

inline constexpr int32_t LAST_SCHEME = SCHEME_OQPSK;

// Indexed by scheme code; row 0 stands for every code that names no scheme.
// clang-format off
inline constexpr SchemeTraits SCHEME_TRAITS[LAST_SCHEME + 1] = {
    // name      label      symbol                  byPower perAxis given  integer M               fixed turned error rate
    {"",        "",        SchemeSymbol::none,         false, false, false, IntegerMAry::anyWhole,   0, false, ErrorRateForm::unionBound},
    {"psk",     "PSK",     SchemeSymbol::point,        false, false, false, IntegerMAry::anyWhole,   0, true,  ErrorRateForm::circle},
    {"dpsk",    "DPSK",    SchemeSymbol::phaseTurn,    false, false, false, IntegerMAry::anyWhole,   0, true,  ErrorRateForm::phaseSteps},
    {"pam",     "PAM",     SchemeSymbol::amplitude,    true,  false, false, IntegerMAry::even,       0, false, ErrorRateForm::grid},
    {"qam",     "QAM",     SchemeSymbol::point,        true,  true,  false, IntegerMAry::powerOfTwo, 0, true,  ErrorRateForm::grid},
    {"general", "General", SchemeSymbol::point,        false, false, true,  IntegerMAry::anyWhole,   0, false, ErrorRateForm::unionBound},
    {"oqpsk",   "OQPSK",   SchemeSymbol::delayedPoint, false, false, false, IntegerMAry::anyWhole,   4, true,  ErrorRateForm::grid},
};
// clang-format on

// The row of a scheme code; row 0 for a code that names no scheme.
constexpr const SchemeTraits& schemeTraits(int32_t scheme) {
  return scheme >= SCHEME_PSK && scheme <= LAST_SCHEME ? SCHEME_TRAITS[scheme] : SCHEME_TRAITS[0];
}
