// A temporary file holding a text, for sources and sinks that read or write a FILE*.
#pragma once

#include <cstdio>
#include <string>

namespace qftest {

struct MemoryFile {
  explicit MemoryFile(const std::string& text = "") : file(std::tmpfile()) {
    std::fputs(text.c_str(), file);
    std::rewind(file);
  }
  ~MemoryFile() { std::fclose(file); }
  std::string contents() {
    std::fflush(file);
    std::rewind(file);
    std::string out;
    int c;
    while ((c = std::fgetc(file)) != EOF) out.push_back(static_cast<char>(c));
    return out;
  }
  std::FILE* file;
};

}  // namespace qftest
