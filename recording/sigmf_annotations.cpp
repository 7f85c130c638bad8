/*
 * Turns annotation structs into JSON objects, appends them to a metadata document's list and then
 * sorts the whole list, so entries already there take part in the order too.
 */
#include "recording/sigmf_annotations.h"

#include <algorithm>
#include <vector>

#include "recording/sigmf_keys.h"

namespace qfrecording {

nlohmann::json annotationJson(const SigmfAnnotation& annotation) {
  nlohmann::json entry = {{keys::SAMPLE_START, annotation.sampleStart},
                          {keys::SAMPLE_COUNT, annotation.sampleCount}};
  if (!annotation.label.empty()) entry[keys::LABEL] = annotation.label;
  if (!annotation.comment.empty()) entry[keys::COMMENT] = annotation.comment;
  if (!annotation.generator.empty()) entry[keys::GENERATOR] = annotation.generator;
  if (annotation.freqLowerEdge) entry[keys::FREQ_LOWER_EDGE] = *annotation.freqLowerEdge;
  if (annotation.freqUpperEdge) entry[keys::FREQ_UPPER_EDGE] = *annotation.freqUpperEdge;
  return entry;
}

void addAnnotations(nlohmann::json& metadata, std::span<const SigmfAnnotation> annotations) {
  nlohmann::json& list = metadata[keys::ANNOTATIONS];
  // Indexing a missing key creates a null, which becomes an empty array here; a value of another
  // type is replaced the same way.
  if (!list.is_array()) list = nlohmann::json::array();
  for (const SigmfAnnotation& annotation : annotations) list.push_back(annotationJson(annotation));
  // An entry without an unsigned start counts as 0, so a malformed one sorts to the front instead
  // of making the comparison throw.
  const auto start = [](const nlohmann::json& entry) {
    return entry.is_object() && entry.contains(keys::SAMPLE_START) &&
                   entry[keys::SAMPLE_START].is_number_unsigned()
               ? entry[keys::SAMPLE_START].get<uint64_t>()
               : uint64_t{0};
  };
  // With 500 already in the list, adding 500 and 100 gives 100, the old 500, the new 500.
  std::stable_sort(
      list.begin(), list.end(),
      [&start](const nlohmann::json& a, const nlohmann::json& b) { return start(a) < start(b); });
}

}  // namespace qfrecording
