/*
 * Turns failed C stream calls into exceptions that carry the stream's label and an errno value;
 * closeOutput goes through flushOutput first, so an error flag left by an earlier write surfaces
 * before the stream is gone.
 */
#include "recording/checked_output.h"

#include <cerrno>
#include <cstdarg>

#include "engine/errors.h"

namespace qfrecording {

void printTo(std::FILE* stream, const std::string& label, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  const int written = std::vfprintf(stream, format, arguments);
  va_end(arguments);
  if (written < 0) qfengine::throwWriteError(label, errno);
}

void writeTo(std::FILE* stream, const std::string& label, std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) {
    qfengine::throwWriteError(label, errno);
  }
}

void flushOutput(std::FILE* stream, const std::string& label) {
  // Cleared so that a value found below comes from this flush, not from an older call.
  errno = 0;
  if (std::fflush(stream) != 0 || std::ferror(stream) != 0) {
    // An error flag left by an earlier write gives no errno of its own.
    qfengine::throwWriteError(label, errno != 0 ? errno : EIO);
  }
}

void closeOutput(std::FILE* stream, const std::string& label) {
  try {
    flushOutput(stream, label);
  } catch (...) {
    // The stream is closed on this path too, so a caller must not use or close it again after a
    // throw.
    std::fclose(stream);
    throw;
  }
  if (std::fclose(stream) != 0) qfengine::throwWriteError(label, errno);
}

}  // namespace qfrecording
