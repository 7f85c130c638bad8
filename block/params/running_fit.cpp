#include "block/params/running_fit.h"

#include <cstdint>

#include "block/params/validation_step.h"
#include "block/rules/derived.h"
#include "block/rules/frame_lengths.h"
#include "block/rules/rate_rule.h"
#include "block/rules/validation_messages.h"
#include "block/rules/work_widths.h"
#include "quarnelflux/dialog_params.h"
#include "quarnelflux/scheme_traits.h"

namespace {

const WorkVectorRecord& vector(const BlockRecord* record, WorkVectorIndex index) {
  return record->workVectors[index];
}

bool general(const BlockRecord* r) {
  return schemeTraits(modScheme(r)).pointsGiven;
}
bool notGeneral(const BlockRecord* r) {
  return !general(r);
}
bool always(const BlockRecord*) {
  return true;
}

// A scheme of real entries (DPSK, PAM) fits a table declared real, the others one declared
// complex.
bool familyFits(const BlockRecord* r, const zyArray*) {
  const int32_t complex = schemeTraits(modScheme(r)).realTable() ? 0 : 1;
  return vector(r, WORK_CONSTELLATION).complex == complex;
}

bool pointsFit(const BlockRecord* r, const zyArray*) {
  return vector(r, WORK_CONSTELLATION).width == constellationSize(r);
}

bool symbolsFit(const BlockRecord* r, const zyArray*) {
  return vector(r, WORK_SYMBOLS).width == symbolsPerFrame(r);
}

// Frame-based (or unresolved), the widths came from a proposal on either port, and each
// dimension callback reads an unresolved input its own way: the input's as frame-based, the
// output's as sample-based. The new values fit when, applied to either port as it stands,
// they derive the other port's width as it stands.
bool widthsFitFor(const BlockRecord* r, bool doubled) {
  const int32_t input = r->inputPorts[0].width;
  const PortRecord& output = r->outputPorts[0];
  const bool bits = inputType(r) == INPUT_BIT;
  const int32_t b = bits ? bitsPerSymbol(r) : 1;
  const FrameLengthRule rule{b, samplesPerSymbol(r), doubled};
  if (outputLengthForInput(rule, input) == output.width) return true;
  if (r->inputPorts[0].frameData == FRAME_BASED) {
    return inputLengthForOutput(rule, output.width) == input;
  }
  // Read as sample-based, a scalar output asks for one symbol whatever N is, and a 2-D one
  // of bits leaves the input as it found it.
  return output.width == 1 && (input == b || (bits && output.numDims == 2));
}

// Sample-based, the widths hold one symbol whatever N is, and the output runs R times faster
// than the input; the sample-time callbacks derive one period from the other as T / R or
// R x T, and either relation is accepted as it stands.
bool outputFitsFor(const BlockRecord* r, bool doubled) {
  const RateRule rule = rateRule(r);
  if (!rule.sampleBased) return widthsFitFor(r, doubled);
  const RateRule asDeclared{rule.sampleBased, rule.samplesPerSymbol, doubled};
  const auto factor = static_cast<double>(asDeclared.factor());
  const double input = r->inputPorts[0].sampleTime;
  const double output = r->outputPorts[0].sampleTime;
  return input / factor == output || factor * output == input;
}

// Each symbol takes two output periods (OQPSK).
bool isDoubled(const BlockRecord* r) {
  return schemeTraits(modScheme(r)).periodsPerSymbol() == 2;
}

bool outputFits(const BlockRecord* r, const zyArray*) {
  return outputFitsFor(r, isDoubled(r));
}

// A misfit that turning OQPSK's doubling on or off would cure comes from the scheme; any
// other misfit of the output comes from the samples per symbol.
bool doublingKept(const BlockRecord* r, const zyArray* a) {
  return outputFits(r, a) || !outputFitsFor(r, !isDoubled(r));
}

// Each row assumes that the rows before it have passed: with the same constellation size,
// k is the same when the symbols width is compared, and so is S when the output is.
// clang-format off
constexpr ValidationStep RUNNING_FIT[] = {
    // runs when parameter                 passes when   exempt      message
    {always,     PARAM_MOD_SCHEME,         familyFits,   NOT_EXEMPT, SCHEME_RUNNING},
    {notGeneral, PARAM_M_ARY,              pointsFit,    NOT_EXEMPT, M_ARY_RUNNING},
    {general,    PARAM_CONST_REAL,         pointsFit,    NOT_EXEMPT, POINTS_RUNNING},
    {always,     PARAM_INPUT_TYPE,         symbolsFit,   NOT_EXEMPT, INPUT_TYPE_RUNNING},
    {always,     PARAM_MOD_SCHEME,         doublingKept, NOT_EXEMPT, SCHEME_RUNNING},
    {always,     PARAM_SAMPLES_PER_SYMBOL, outputFits,   NOT_EXEMPT, SAMPLES_RUNNING},
};
// clang-format on

}  // namespace

bool runInProgress(const BlockRecord* record) {
  return record->workVectors != nullptr && record->numWorkVectors == NUM_WORK_VECTORS &&
         record->inputPorts != nullptr && record->outputPorts != nullptr;
}

const char* runningChangeMisfit(const BlockRecord* record) {
  return firstFailure(record, RUNNING_FIT);
}
