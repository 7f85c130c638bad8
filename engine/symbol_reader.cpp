/*
 * Gathers reads of any length into whole symbols and holds back a fault until the symbols before
 * it are delivered. read parks the fault in pending_ and throws it once; readUntilFault moves it
 * to fault_, where it stays for throwFault.
 */
#include "engine/symbol_reader.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/errors.h"

namespace qfengine {

SymbolReader::SymbolReader(StreamSampleReader& samples, size_t samplesPerSymbol, std::string label)
    : samples_(samples),
      symbolDoubles_(2 * std::max<size_t>(samplesPerSymbol, 1)),
      label_(std::move(label)) {}

size_t SymbolReader::read(std::span<double> interleaved) {
  if (pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  const size_t wanted = interleaved.size() / symbolDoubles_ * symbolDoubles_;
  size_t filled = 0;
  bool ended = false;
  while (filled < wanted) {
    try {
      const size_t got = samples_.read(interleaved.subspan(filled, wanted - filled));
      if (got == 0) {
        ended = true;
        break;
      }
      filled += got;
    } catch (const UsageError&) {
      // Not thrown yet, since earlier passes of the loop may have filled whole symbols.
      pending_ = std::current_exception();
      break;
    }
  }
  const size_t whole = filled / symbolDoubles_ * symbolDoubles_;
  symbols_ += whole / symbolDoubles_;
  // With 8 samples a symbol, 38 doubles filled make 32 whole and 6 over: 3 samples into a symbol,
  // after 2 whole ones if this is the first read. symbols_ already counts this call's symbols.
  if (ended && whole < filled) {
    pending_ = std::make_exception_ptr(
        UsageError(label_ + ": ends " + std::to_string((filled - whole) / 2) +
                   " samples into a symbol of " + std::to_string(symbolDoubles_ / 2) + ", after " +
                   std::to_string(symbols_) + " whole symbols"));
  }
  // With no symbols to return, 0 would look like a plain end, so the fault is thrown now.
  if (whole == 0 && pending_) std::rethrow_exception(std::exchange(pending_, nullptr));
  return whole;
}

size_t SymbolReader::readUntilFault(std::span<double> interleaved) {
  if (fault_) return 0;
  try {
    return read(interleaved);
  } catch (const UsageError&) {
    fault_ = std::current_exception();
    return 0;
  }
}

void SymbolReader::throwFault() const {
  if (fault_) std::rethrow_exception(fault_);
}

}  // namespace qfengine
