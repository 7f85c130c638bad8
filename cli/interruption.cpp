#include "cli/interruption.h"

#include <signal.h>

#include <array>
#include <csignal>

namespace qfcli {
namespace {

constexpr std::array<int, 3> STOP_SIGNALS = {SIGINT, SIGTERM, SIGHUP};

// The signal that came, 0 while none has; the one thing a handler may safely touch.
volatile std::sig_atomic_t pendingSignal = 0;

void noteSignal(int signal) {
  if (pendingSignal == 0) pendingSignal = signal;
}

}  // namespace

InterruptHandlers::InterruptHandlers() {
  for (int signal : STOP_SIGNALS) {
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Reads and writes go on after the handler, so that no sample is cut in two.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    sigaction(signal, &action, nullptr);
  }
}

InterruptHandlers::~InterruptHandlers() {
  for (int signal : STOP_SIGNALS) {
    struct sigaction current {};
    if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == noteSignal) {
      std::signal(signal, SIG_DFL);
    }
  }
}

void stopIfInterrupted() {
  if (pendingSignal != 0) throw Interrupted(pendingSignal);
}

void raiseWithDefaultAction(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal);
}

}  // namespace qfcli
