/*
 * Collects one time per benchmark while the suite runs, then divides pairs of those times into a
 * closing table of ratios with targets. ReportRuns fills the shared figures map in nanoseconds per
 * iteration, preferring a median to single runs, and keeps the error text of a benchmark that
 * failed. printRatios looks the times up by name, so it has to come after the benchmarks have run,
 * and the names it builds must match the registered ones exactly. A ratio lacking either time
 * still gets its row, with the reason in place of a verdict.
 */
#include "bench/ratio_table.h"

#include <cstdio>
#include <optional>

#include "bench/bench_suite.h"

namespace qfbench {

namespace {

// One row of the table. Either value is set or missing holds the reason it could not be worked
// out. With an empty target, atMost and bound have no effect on what is printed.
struct Ratio {
  std::string what;
  std::string target;  // empty: shown for information
  std::optional<double> value;
  std::string unit;  // "x" or "%"
  bool atMost;       // the target is an upper bound
  double bound;
  std::string missing;
};

// Needs a value to be present, so the caller tests for that first. Percentages are held as
// fractions: 0.4 prints as 40%, while a plain ratio of 2.5 prints as 2.50x.
std::string formatValue(const Ratio& r) {
  char text[32];
  if (r.unit == "%") {
    std::snprintf(text, sizeof text, "%.0f%%", *r.value * 100.0);
  } else {
    std::snprintf(text, sizeof text, "%.2fx", *r.value);
  }
  return text;
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& reports) {
  ConsoleReporter::ReportRuns(reports);
  for (const Run& run : reports) {
    // The function name leaves out arguments and repetition suffixes, so the repetitions of a
    // benchmark and its median all land on one entry.
    const std::string name = run.run_name.function_name;
    const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
    // Mean, standard deviation and other aggregates must not overwrite a time; only the median
    // may.
    if (run.run_type == Run::RT_Aggregate && !median) continue;
    // The lookup creates the entry even for a run that failed, which lets the table show the error
    // message instead of saying that the benchmark did not run.
    Figure& figure = figures_[name];
    // Once a median is stored, single runs no longer replace it. Until then each good run
    // overwrites the one before.
    if (figure.median && !median) continue;
    if (run.error_occurred) {
      figure.skipped = run.error_message;
      continue;
    }
    figure.median = median;
    // A good run after a failed one makes the figure usable again, since a non-empty message hides
    // it from the ratios.
    figure.skipped.clear();
    // The adjusted time is per iteration in the run's own unit, and the multiplier is that unit's
    // count in a second: 250 ms / 1000 * 1e9 gives 2.5e8 ns.
    figure.nanoseconds =
        run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
  }
}

void RatioReporter::printRatios(std::ostream& out) const {
  // Null both for a benchmark with no entry and for one whose last word was an error; the next
  // lambda tells the two apart and is meant only for names that gave null here.
  auto figure = [this](const std::string& name) -> const Figure* {
    auto found = figures_.find(name);
    return found != figures_.end() && found->second.skipped.empty() ? &found->second : nullptr;
  };
  auto why = [this](const std::string& name) -> std::string {
    auto found = figures_.find(name);
    if (found == figures_.end()) return name + " did not run";
    return name + ": " + found->second.skipped;
  };
  // a / b of the two benchmarks' times.
  auto timeRatio = [&](std::string what, std::string target, const std::string& a,
                       const std::string& b, bool atMost, double bound) {
    Ratio r{std::move(what), std::move(target), std::nullopt, "x", atMost, bound, ""};
    const Figure* fa = figure(a);
    const Figure* fb = figure(b);
    if (fa != nullptr && fb != nullptr) {
      r.value = fa->nanoseconds / fb->nanoseconds;
    } else {
      // When both times are lacking, only the first benchmark's reason is shown.
      r.missing = fa == nullptr ? why(a) : why(b);
    }
    return r;
  };

  // Counts of 16-byte complex values in one step's output: 1024 symbols at N = 8 make 8192, or 128
  // KiB, and at N = 1 they make 1024, or 16 KiB.
  const int32_t w16Elements = 8192;
  const int32_t n1Elements = 1024;
  std::vector<Ratio> ratios = {
      timeRatio("W16 time / memset floor (128 KiB)", "<= 3x", BLOCK_PREFIX + W16,
                floorName(MEMSET_PREFIX, w16Elements), true, 3.0),
      timeRatio("liquid-dsp W16 time / W16 time", ">= 3x", PEER_PREFIX + W16, BLOCK_PREFIX + W16,
                false, 3.0),
      timeRatio("liquid-dsp W16-N1 time / W16-N1 time", ">= 5x", PEER_PREFIX + W16_N1,
                BLOCK_PREFIX + W16_N1, false, 5.0),
      timeRatio("sample-based output-hit call / empty call", "<= 3x", SAMPLE_OUTPUT_HIT,
                SAMPLE_EMPTY_CALL, true, 3.0),
      timeRatio("channel: every impairment / AWGN alone", "<= 3x", CHANNEL_ALL, CHANNEL_AWGN, true,
                3.0),
  };
  // qfmod's symbol rate against the in-process W16 rate: the in-process time per symbol
  // over qfmod's. The conversion to float32 alone takes a third of the in-process time.
  {
    Ratio r{
        "qfmod W16 symbol rate / in-process W16 rate", ">= 40%", std::nullopt, "%", false, 0.4, ""};
    const Figure* qfmod = figure(QFMOD_W16);
    const Figure* block = figure(BLOCK_PREFIX + W16);
    if (qfmod != nullptr && block != nullptr) {
      // Rates are the inverse of times, so the in-process time goes on top. The divisors are the
      // symbols in one iteration of each, and 2^24 has to agree with the qfmod benchmark's symbol
      // count. A block step of 8192 ns is 8 ns a symbol; a qfmod run of about 335.5 ms is 20 ns,
      // giving 40%.
      r.value = (block->nanoseconds / 1024.0) / (qfmod->nanoseconds / double(int64_t{1} << 24));
    } else {
      r.missing = qfmod == nullptr ? why(QFMOD_W16) : why(BLOCK_PREFIX + W16);
    }
    ratios.push_back(r);
  }
  // The same 16 Mi symbols through qfmod, one symbol a step against 1024 a step.
  ratios.push_back(timeRatio("qfmod N=1: one-symbol frames / 4096-value frames", "<= 8x",
                             QFMOD_N1_ONE_SYMBOL, QFMOD_N1_FRAMES, true, 8.0));
  ratios.push_back(timeRatio("qfmod N=1: sample-based / 4096-value frames", "<= 8x",
                             QFMOD_N1_SAMPLE_BASED, QFMOD_N1_FRAMES, true, 8.0));
  // W16 to cf32 against dd writing the same bytes, and against cf64 (twice the bytes).
  for (const std::string& where : {std::string(), TMPFS_SUFFIX}) {
    // The empty suffix selects the /dev/null benchmarks. Both sides of each ratio take the same
    // suffix, so a file is never compared with /dev/null.
    const std::string to = where.empty() ? " (/dev/null)" : " (tmpfs file)";
    ratios.push_back(timeRatio("qfmod W16 cf32 / dd of the same bytes" + to, "<= 2x",
                               QFMOD_W16 + where, DD_W16_CF32 + where, true, 2.0));
    ratios.push_back(timeRatio("qfmod W16 cf32 / cf64" + to, "<= 1x", QFMOD_W16 + where,
                               QFMOD_W16_CF64 + where, true, 1.0));
    ratios.push_back(timeRatio("qfmod W16 cf64 / dd of the same bytes" + to, "",
                               QFMOD_W16_CF64 + where, DD_W16_CF64 + where, true, 0));
  }
  ratios.push_back(timeRatio("W16 time / 16-byte store floor", "", BLOCK_PREFIX + W16,
                             floorName(STORE_PREFIX, w16Elements), true, 0));
  ratios.push_back(timeRatio("W16-N1 time / memset floor (16 KiB)", "", BLOCK_PREFIX + W16_N1,
                             floorName(MEMSET_PREFIX, n1Elements), true, 0));
  ratios.push_back(timeRatio("liquid-dsp W16 time / memset floor", "", PEER_PREFIX + W16,
                             floorName(MEMSET_PREFIX, w16Elements), true, 0));
  ratios.push_back(timeRatio("sample-based held-only call / empty call", "", SAMPLE_HELD,
                             SAMPLE_EMPTY_CALL, true, 0));
  // Per symbol: a one-symbol frame's call against a 1024-symbol frame's share of its call.
  {
    Ratio r{"W16-S1 call / W16-N1 time per symbol", "", std::nullopt, "x", true, 0, ""};
    const Figure* one = figure(BLOCK_PREFIX + W16_S1);
    const Figure* frame = figure(BLOCK_PREFIX + W16_N1);
    if (one != nullptr && frame != nullptr) {
      // A 50 ns one-symbol call against a 2048 ns frame, which is 2 ns a symbol, gives 25x.
      r.value = one->nanoseconds / (frame->nanoseconds / 1024.0);
    } else {
      r.missing = one == nullptr ? why(BLOCK_PREFIX + W16_S1) : why(BLOCK_PREFIX + W16_N1);
    }
    ratios.push_back(r);
  }
  ratios.push_back(
      timeRatio("W16-S1 call / empty call", "", BLOCK_PREFIX + W16_S1, SAMPLE_EMPTY_CALL, true, 0));
  for (const std::string& w : {W2, PSK8, DPSK, QAM64_INTEGER}) {
    ratios.push_back(timeRatio("liquid-dsp " + w + " time / " + w + " time", "", PEER_PREFIX + w,
                               BLOCK_PREFIX + w, false, 0));
  }
  // DPSK is held at the cost of its arithmetic: the block against a plain loop of it.
  ratios.push_back(timeRatio("DPSK time / plain-loop floor (fmod, cos, sin, hold)", "",
                             BLOCK_PREFIX + DPSK, DPSK_LOOP_FLOOR, true, 0));
  ratios.push_back(timeRatio("liquid-dsp DPSK time / plain-loop floor", "", PEER_PREFIX + DPSK,
                             DPSK_LOOP_FLOOR, true, 0));
  ratios.push_back(timeRatio("OQPSK time / memset floor (256 KiB)", "", BLOCK_PREFIX + OQPSK,
                             floorName(MEMSET_PREFIX, 16384), true, 0));
  // The link at N = 1: liquid-dsp's loop of the same steps against the link's blocks, the
  // link against its noise alone, soft demodulation against hard, the circle's slicer
  // against the grid's, and a point's blocks on more threads against one.
  for (const std::string& w : {LINK_QPSK, LINK_QAM16, LINK_PSK8, LINK_QAM64}) {
    ratios.push_back(timeRatio("liquid-dsp link " + w + " / link " + w, ">= 8x",
                               PEER_LINK_PREFIX + w, LINK_PREFIX + w, false, 8.0));
    // The noise benchmark is the same denominator for all four modulations.
    ratios.push_back(timeRatio("link " + w + " / its noise alone", "<= 2x", LINK_PREFIX + w,
                               NOISE_LINK_BLOCK, true, 2.0));
    ratios.push_back(timeRatio("soft / hard demodulation " + w, "<= 2x", SOFT_PREFIX + w,
                               HARD_PREFIX + w, true, 2.0));
  }
  ratios.push_back(timeRatio("hard demodulation 8-PSK / 16-QAM (circle / grid slicer)", "<= 1.5x",
                             HARD_PREFIX + LINK_PSK8, HARD_PREFIX + LINK_QAM16, true, 1.5));
  for (unsigned threads : {2u, 4u, 8u}) {
    // Asks for 80% of linear scaling: 1.6x on two threads, 3.2x on four and 6.4x on eight. The
    // single-thread time is the numerator, so larger is better and the bound is a lower one.
    const double bound = 0.8 * threads;
    char target[16];
    std::snprintf(target, sizeof target, ">= %.1fx", bound);
    ratios.push_back(timeRatio("link speed-up on " + std::to_string(threads) + " threads", target,
                               threadsName(1), threadsName(threads), false, bound));
  }

  char line[256];
  out << "\nRatios (medians when repeated; W16 = frame-based 16-QAM, bit input, Gray, 1024 "
         "symbols, N = 8)\n";
  std::snprintf(line, sizeof line, "%-56s %-8s %-9s %s\n", "ratio", "target", "measured", "met");
  out << line;
  for (const Ratio& r : ratios) {
    const std::string target = r.target.empty() ? "-" : r.target;
    if (!r.value) {
      std::snprintf(line, sizeof line, "%-56s %-8s %-9s (%s)\n", r.what.c_str(), target.c_str(),
                    "-", r.missing.c_str());
    } else {
      // Compares the unrounded value, so 39.6% against a 40% minimum prints as 40% but is not met.
      const bool met = r.atMost ? *r.value <= r.bound : *r.value >= r.bound;
      std::snprintf(line, sizeof line, "%-56s %-8s %-9s %s\n", r.what.c_str(), target.c_str(),
                    formatValue(r).c_str(), r.target.empty() ? "" : (met ? "yes" : "no"));
    }
    out << line;
  }
}

}  // namespace qfbench
