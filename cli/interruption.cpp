#include "cli/interruption.h"

#include <signal.h>

#include <array>
#include <csignal>

#include "engine/errors.h"

namespace qfcli {
namespace {

constexpr std::array<int, 3> STOP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// The signal that came, 0 while none has; the one thing a handler may safely touch.
volatile std::sig_atomic_t pendingSignal = 0;

void noteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}

void installNoteSignal(int signal, int flags) {
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | flags;
  sigaction(signal, &action, nullptr);
}

// A handler that has fired was reset by SA_RESETHAND and no longer matches, so restartCalls and
// the destructor leave that signal alone.
bool notesSignal(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == noteSignal;
}

}  // namespace

InterruptHandlers::InterruptHandlers() {
  for (int signal : STOP_SIGNALS) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    installNoteSignal(signal, 0);
  }
}

void InterruptHandlers::restartCalls() {
  for (int signal : STOP_SIGNALS) {
    if (notesSignal(signal)) installNoteSignal(signal, SA_RESTART);
  }
}

void InterruptHandlers::openOutputs(const std::function<void()>& open) {
  try {
    open();
  } catch (const qfengine::UsageError&) {
    stopIfInterrupted();
    throw;
  }
  restartCalls();
}

InterruptHandlers::~InterruptHandlers() {
  for (int signal : STOP_SIGNALS) {
    if (notesSignal(signal)) std::signal(signal, SIG_DFL);
  }
}

void stopIfInterrupted() {
  if (pendingSignal != 0) throw Interrupted(pendingSignal);
}

void raiseWithDefaultAction(int signal) {
  std::signal(signal, SIG_DFL);
  // A blocked signal would stay pending and raise would return, so it is unblocked first.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
}

}  // namespace qfcli
