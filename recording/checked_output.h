// Writes to an output stream whose failures end the command, so that a full disk or a
// closed pipe is never reported as success: each write is checked, and so are the final
// flush and close.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qfrecording {

// fprintf to the stream named `label`. Throws as qfengine::throwWriteError does.
void printTo(std::FILE* stream, const std::string& label, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// The bytes of `text`. Throws as printTo.
void writeTo(std::FILE* stream, const std::string& label, std::string_view text);
// Flushes the stream. Throws as printTo when the flush fails or an earlier write went wrong.
void flushOutput(std::FILE* stream, const std::string& label);
// Flushes the stream and closes it, standard output included. Throws as flushOutput, and
// when the close fails.
void closeOutput(std::FILE* stream, const std::string& label);

}  // namespace qfrecording
