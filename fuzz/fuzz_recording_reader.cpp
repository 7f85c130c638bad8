// Fuzzes the recording reader with hostile metadata and cut data together: the input is the
// metadata file's bytes, a NUL byte, then the data file's bytes, written as a recording's
// pair and read back as qfmod demodulate and Python's read_sigmf read it. The reader may
// refuse a recording only with a UsageError; a recording it takes must decode into whole
// samples of its format, its scale must be one --scale takes, and the pulse it states must
// either shape the model or be refused with the pulse's own error.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/sample_reader.h"
#include "recording/files.h"
#include "recording/sigmf_reader.h"
#include "shaping/shaped_model.h"

namespace {

[[noreturn]] void broken(const char* what) {
  std::fprintf(stderr, "broken invariant: %s\n", what);
  std::abort();
}

// One folder for the process's recordings, removed when it ends.
struct RecordingFolder {
  std::filesystem::path path;
  RecordingFolder() {
    std::string name = (std::filesystem::temp_directory_path() / "qf_fuzz_recording.XXXXXX");
    if (mkdtemp(name.data()) == nullptr) broken("no temporary folder");
    path = name;
  }
  ~RecordingFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  RecordingFolder(const RecordingFolder&) = delete;
  RecordingFolder& operator=(const RecordingFolder&) = delete;
};

void writeFile(const std::filesystem::path& path, const char* bytes, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes, static_cast<std::streamsize>(size));
  if (!file) broken("cannot write the recording");
}

// Every sample of the data file, as the receivers read it; the doubles read.
size_t decodeSamples(const qfrecording::Recording& recording) {
  const qfrecording::OpenFile file = qfrecording::openInputFile(recording.paths.data);
  qfengine::StreamSampleReader reader(file.file.get(), *recording.format, file.label,
                                      recording.scale.value_or(1.0));
  std::vector<double> buffer(2 * 64);
  size_t doubles = 0;
  for (;;) {
    const size_t got = reader.read(buffer);
    if (got == 0) return doubles;
    if (got % 2 != 0 || got > buffer.size()) broken("a read of no whole samples");
    doubles += got;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const RecordingFolder folder;
  const char* bytes = reinterpret_cast<const char*>(data);
  const std::string input(bytes, size);
  const size_t split = input.find('\0');
  const size_t metaSize = split == std::string::npos ? size : split;
  const size_t dataStart = split == std::string::npos ? size : split + 1;
  const std::filesystem::path base = folder.path / "rec";
  writeFile(base.string() + ".sigmf-meta", bytes, metaSize);
  writeFile(base.string() + ".sigmf-data", bytes + dataStart, size - dataStart);

  qfrecording::Recording recording;
  try {
    recording =
        qfrecording::readRecording(base.string() + ".sigmf-data", qfrecording::ModelNeed::optional);
  } catch (const qfengine::UsageError&) {
    return 0;
  }
  if (recording.format == nullptr || recording.format->sigmfDatatype.empty()) {
    broken("a recording without a recordable format");
  }
  if (recording.scale && !(*recording.scale > 0.0 && std::isfinite(*recording.scale))) {
    broken("a scale --scale refuses");
  }
  try {
    const size_t doubles = decodeSamples(recording);
    const size_t sampleBytes = recording.format->bytes;
    if (doubles / 2 != (size - dataStart) / sampleBytes) broken("samples lost or made up");
  } catch (const qfengine::UsageError&) {
    // Data cut part-way through a sample.
    if ((size - dataStart) % recording.format->bytes == 0) {
      broken("whole samples refused");
    }
  }
  if (recording.model) {
    qfengine::DialogParams params = recording.model->params;
    try {
      qfshaping::shapeModel(recording.model->pulse, params);
    } catch (const std::invalid_argument&) {
      // A pulse that does not fit the model is the shaping's to refuse.
    }
  }
  return 0;
}
