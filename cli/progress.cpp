/*
 * Counts samples and reports progress on stderr at a limited rate. addSamples() passes to check()
 * now and then, which reads the clock and, once a redraw is due, has draw() print the text from
 * describe(). finish() ends a completed run; the destructor clears a terminal line left by a run
 * that never got there.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace qfcli {
namespace {

using std::chrono::duration;
using std::chrono::milliseconds;

constexpr auto TERMINAL_DELAY = std::chrono::seconds(1);
// Rates and times left from less of the run than this are guesses, and not shown.
constexpr auto RATE_DELAY = std::chrono::seconds(1);
constexpr auto TERMINAL_INTERVAL = milliseconds(250);
constexpr auto LOG_INTERVAL = std::chrono::seconds(1);
// The clock is read after this many steps or samples, whichever comes first.
constexpr uint32_t CALLS_PER_CHECK = 1024;
constexpr uint64_t SAMPLES_PER_CHECK = 1 << 16;

// "12.3 M": three significant figures with a decimal prefix.
std::string withPrefix(double value) {
  const char* prefixes[] = {"", " k", " M", " G", " T"};
  int prefix = 0;
  // The limit is 999.5 because three digits would round that to "1e+03"; 999.7 becomes "1.00 k"
  // instead.
  while (value >= 999.5 && prefix < 4) {
    value /= 1000.0;
    ++prefix;
  }
  char text[32];
  // Two fixed decimals keep the zeros that %.3g drops: 2000 shows as "2.00 k", not "2 k".
  std::snprintf(text, sizeof text, value < 9.995 && prefix > 0 ? "%.2f%s" : "%.3g%s", value,
                prefixes[prefix]);
  return text;
}

// "0:07", "12:34", "1:02:03".
std::string clockTime(double seconds) {
  // Negated so that NaN also becomes 0.
  if (!(seconds >= 0.0)) seconds = 0.0;
  // Capped at 99:59:59 before rounding, so a huge or infinite estimate still fits the integer.
  const long long whole = std::llround(std::min(seconds, 359999.0));
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

ProgressMeter::ProgressMeter(ProgressMode mode, std::function<double()> fraction, std::FILE* output)
    : fraction_(std::move(fraction)),
      terminal_(isatty(fileno(stderr)) != 0),
      start_(Clock::now()),
      interval_(terminal_ ? Clock::duration(TERMINAL_INTERVAL) : Clock::duration(LOG_INTERVAL)) {
  enabled_ = mode == ProgressMode::always || (mode == ProgressMode::automatic && terminal_ &&
                                              (output == nullptr || isatty(fileno(output)) == 0));
  nextDraw_ = start_ + TERMINAL_DELAY;
  callsSinceCheck_ = CALLS_PER_CHECK;  // look at the clock on the first step
  if (mode == ProgressMode::always) {
    // Calls the fraction callback from inside the constructor, so what it reads must already
    // exist.
    draw(start_);
    nextDraw_ = start_ + interval_;
  }
}

ProgressMeter::~ProgressMeter() {
  clear();
}

void ProgressMeter::addSamples(uint64_t count) {
  samples_ += count;
  if (!enabled_) return;
  // The increment stands first so that it runs even when the sample count alone triggers the
  // check.
  if (++callsSinceCheck_ < CALLS_PER_CHECK && samples_ - samplesAtCheck_ < SAMPLES_PER_CHECK) {
    return;
  }
  check();
}

void ProgressMeter::check() {
  callsSinceCheck_ = 0;
  samplesAtCheck_ = samples_;
  const Clock::time_point now = Clock::now();
  if (now < nextDraw_) return;
  draw(now);
  // Counted from now, not from the missed deadline, so a long step is not followed by a burst of
  // redraws.
  nextDraw_ = now + interval_;
}

void ProgressMeter::draw(Clock::time_point now) {
  const std::string text = describe(now);
  if (terminal_) {
    // Back to the start of the line, the new text, and erase what is left of the old one.
    std::fprintf(stream_, "\r%s\033[K", text.c_str());
    shown_ = true;
  } else {
    std::fprintf(stream_, "%s\n", text.c_str());
  }
  std::fflush(stream_);
}

void ProgressMeter::clear() {
  // Off a terminal the flag stays false, so a log gets no cursor codes from here.
  if (!shown_) return;
  std::fputs("\r\033[K", stream_);
  std::fflush(stream_);
  shown_ = false;
}

void ProgressMeter::finish() {
  clear();
  if (!enabled_ || terminal_) return;
  const double seconds = duration<double>(Clock::now() - start_).count();
  std::fprintf(stream_, "qfmod: done: %s %s in %.2f s (%s %s/s)\n",
               withPrefix(static_cast<double>(samples_)).c_str(), unit_.c_str(), seconds,
               withPrefix(seconds > 0 ? static_cast<double>(samples_) / seconds : 0.0).c_str(),
               unit_.c_str());
  enabled_ = false;
}

std::string ProgressMeter::describe(Clock::time_point now) const {
  const double seconds = duration<double>(now - start_).count();
  const bool timed = now - start_ >= RATE_DELAY;
  const std::string rate =
      timed ? "  " + withPrefix(static_cast<double>(samples_) / seconds) + " " + unit_ + "/s" : "";
  const double done = fraction_ ? fraction_() : -1.0;
  // Also taken for NaN and for an absent callback.
  if (!(done >= 0.0)) {
    return "qfmod: " + withPrefix(static_cast<double>(samples_)) + " " + unit_ + rate;
  }
  const double share = std::min(done, 1.0);
  char percent[16];
  // Rounded down, so 100% waits for the whole input: a share of 0.999 shows as 99%.
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(std::floor(share * 100.0)));
  std::string left;
  // Assumes a steady pace: 30 s at a share of 0.25 leaves 30 * 0.75 / 0.25 = 90 s, shown as
  // "1:30". A share of 0 cannot be divided by and gets dashes.
  if (timed) {
    left =
        share > 0.0 ? "  " + clockTime(seconds * (1.0 - share) / share) + " left" : "  --:-- left";
  }
  return "qfmod: " + std::string(percent) + rate + left;
}

}  // namespace qfcli
