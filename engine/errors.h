// The three ways an engine operation fails, told apart so that callers (qfmod's exit
// status, the Python binding's exception types) can answer each one differently.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qfengine {

// The block stored or raised a message, or the engine refused to go on with the model.
// what() is the message exactly, with nothing added (a module's message as moduleMessage bounds
// it).
class BlockError : public std::runtime_error {
 public:
  explicit BlockError(const std::string& message) : std::runtime_error(message) {}
};

// The engine cannot allocate what the block declared for the model: a port or a work vector
// too wide. A BlockError, so that callers who do not tell it apart report it as any other;
// the Python binding adds what a caller can do about it.
class CapacityError : public BlockError {
 public:
  explicit CapacityError(const std::string& message) : BlockError(message) {}
};

// What the user gave cannot be read: an array literal, an option value, an input file or
// one of its values. what() is one line that names the offending text.
class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

// The reader of the output went away (a closed pipe): nothing more can be written, and a
// command-line run ends quietly. A UsageError, so that callers who do not tell it apart
// still report it as a failed write.
class OutputClosed : public UsageError {
 public:
  explicit OutputClosed(const std::string& message) : UsageError(message) {}
};

// The error a failed write to the stream named `label` ends with: OutputClosed for a pipe
// whose reader has gone (EPIPE, with SIGPIPE ignored), else UsageError
// "Cannot write LABEL: reason".
[[noreturn]] inline void throwWriteError(const std::string& label, int error) {
  const std::string message = "Cannot write " + label + ": " + std::strerror(error);
  if (error == EPIPE) throw OutputClosed(message);
  throw UsageError(message);
}

// The block module cannot be loaded or has no entry point.
class ModuleError : public std::runtime_error {
 public:
  explicit ModuleError(const std::string& message) : std::runtime_error(message) {}
};

// The module file is there but is no shared object this machine can load (another format
// or machine, or cut short), found before dlopen maps it. qfmod reports it as an engine
// error rather than a usage error.
class ModuleFileError : public ModuleError {
 public:
  explicit ModuleFileError(const std::string& message) : ModuleError(message) {}
};

}  // namespace qfengine
