/*
 * Scales a sample period from one port to the other. Both conversions build the rule afresh from
 * the record, give up if it is invalid, and change the period only for sample-based input.
 */
#include "block/rules/rate_rule.h"

#include "block/rules/derived.h"
#include "quarnelflux/scheme_traits.h"

int64_t RateRule::factor() const {
  if (!sampleBased) return 1;
  return doubled ? 2 * static_cast<int64_t>(samplesPerSymbol) : samplesPerSymbol;
}

bool RateRule::valid() const {
  return !sampleBased || samplesPerSymbol >= 1;
}

RateRule rateRule(const BlockRecord* record) {
  // These defaults form a valid rule with factor 1, so other modes never depend on the parameters.
  RateRule rule{false, 1, false};
  rule.sampleBased = record->inputPorts[0].frameData == FRAME_SAMPLE_BASED;
  if (rule.sampleBased) {
    rule.samplesPerSymbol = samplesPerSymbol(record);
    rule.doubled = schemeTraits(modScheme(record)).periodsPerSymbol() == 2;
  }
  return rule;
}

std::optional<double> outputPeriodFromInput(const BlockRecord* record, double inputPeriod) {
  const RateRule rule = rateRule(record);
  // Must precede the division, because N = 0 would make the factor zero.
  if (!rule.valid()) return std::nullopt;
  if (!rule.sampleBased) return inputPeriod;
  // With N = 4 and doubling, R is 8 and a period of 1.0 becomes 0.125.
  return inputPeriod / static_cast<double>(rule.factor());
}

std::optional<double> inputPeriodFromOutput(const BlockRecord* record, double outputPeriod) {
  const RateRule rule = rateRule(record);
  if (!rule.valid()) return std::nullopt;
  if (!rule.sampleBased) return outputPeriod;
  double period = static_cast<double>(rule.samplesPerSymbol) * outputPeriod;
  return rule.doubled ? period * 2.0 : period;
}
