/*
 * Copies the engine's table of sample formats into plain Python objects. Each call to the Python
 * function walks the table again and builds a new list of dicts, so a caller can change what it
 * gets without touching the engine's table.
 */
#include "python/binding/sample_format_list.h"

#include <string>

#include "engine/sample_formats.h"

namespace py = pybind11;

namespace qfpython {

void addSampleFormats(py::module_& module) {
  module.def(
      "sample_formats",
      [] {
        py::list result;
        for (const qfengine::SampleFormat& format : qfengine::sampleFormats()) {
          py::list otherNames;
          for (std::string_view other : format.otherNames) otherNames.append(std::string(other));
          py::dict entry;
          entry["name"] = std::string(format.name);
          entry["other_names"] = otherNames;
          // A kind that is neither text nor floating comes out as "integer", so a further
          // SampleKind would need a branch of its own here.
          entry["kind"] = format.kind == qfengine::SampleKind::text       ? "text"
                          : format.kind == qfengine::SampleKind::floating ? "float"
                                                                          : "integer";
          entry["bytes"] = format.bytes;
          entry["sigmf_datatype"] = std::string(format.sigmfDatatype);
          entry["full_scale"] = format.fullScale;
          entry["recording_default"] = format.recordingDefault;
          result.append(entry);
        }
        return result;
      },
      "The sample formats qfmod writes, in its order: a list of dicts with name, other_names, "
      "kind (text, float or integer), bytes of a complex sample, sigmf_datatype (empty when "
      "no recording holds it), full_scale (integer formats) and recording_default.");
}

}  // namespace qfpython
