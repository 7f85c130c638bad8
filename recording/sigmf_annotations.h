// A recording's annotations: the spans of samples it marks (a packet each, as a packet run
// writes them or a receiver finds them), written into the metadata's "annotations" list in
// the order of their first sample, as SigMF asks.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

namespace qfrecording {

struct SigmfAnnotation {
  uint64_t sampleStart = 0;
  uint64_t sampleCount = 0;
  std::string label;
  std::string comment;    // left out when empty
  std::string generator;  // what wrote it; left out when empty
  // The band the span occupies, in Hz, when the recording has a rate.
  std::optional<double> freqLowerEdge;
  std::optional<double> freqUpperEdge;
};

// One annotation's object.
nlohmann::json annotationJson(const SigmfAnnotation& annotation);

// Adds the annotations to the metadata's list (made when missing) and sorts the list by its
// entries' first sample, the entries that start together kept in order.
void addAnnotations(nlohmann::json& metadata, std::span<const SigmfAnnotation> annotations);

}  // namespace qfrecording
