// The read loop of a command that turns an input's symbols into outputs: it reads until the
// input ends, a fault cuts it short or a signal comes, and closes the outputs so that each
// keeps what was committed to it.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "cli/interruption.h"
#include "engine/symbol_reader.h"

namespace qfcli {

// Gives `take` each read's whole symbols, then calls `atEnd` when the input ended or a fault
// cut it. A signal closes `outputs` where they were committed and is thrown on as
// Interrupted; a fault closes them the same way (a run that committed nothing leaves them as
// they were), for the caller to throw with reader.throwFault() once it has reported; an input
// that ended closes them whole. `Outputs` has close() and closeIfCommitted().
template <typename Outputs>
void readThrough(qfengine::SymbolReader& reader, std::span<double> samples, Outputs& outputs,
                 const std::function<void(std::span<double>)>& take,
                 const std::function<void()>& atEnd = {}) {
  try {
    for (;;) {
      stopIfInterrupted();
      const size_t got = reader.readUntilFault(samples);
      if (got == 0) break;
      take(samples.first(got));
    }
    if (atEnd) atEnd();
  } catch (const Interrupted&) {
    outputs.closeIfCommitted();
    throw;
  }
  if (reader.faulted()) {
    outputs.closeIfCommitted();
  } else {
    outputs.close();
  }
}

}  // namespace qfcli
