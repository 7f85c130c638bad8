/*
 * Writes samples and metadata as one pair through RecordingOutputs, which has both files open and
 * locked before the first sample is written.
 */
#include "recording/recording_writer.h"

#include "engine/sample_sinks.h"
#include "recording/recording_outputs.h"
#include "recording/sigmf_keys.h"

namespace qfrecording {

void writeRecording(const std::string& path, const SigmfRecording& described,
                    const qfengine::DialogParams& params, const qfengine::SignalOptions& signal,
                    std::span<const double> interleaved) {
  const SigmfPaths paths = sigmfPaths(path);
  RecordingOutputs outputs(
      paths.data, MetadataFile{paths.meta, metadataText(sigmfMetadata(described, params, signal))});
  OutputFile& samples = outputs.samples();
  // Must precede the first write: close() would otherwise begin the file itself and empty a newly
  // created one after its samples were written.
  samples.begin();
  qfengine::StreamSink sink(samples.stream(), *described.format, samples.label(),
                            described.scale.value_or(1.0));
  sink.write(interleaved);
  outputs.close();
}

}  // namespace qfrecording
