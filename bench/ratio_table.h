// The suite's closing table: the ratios the suite is judged by, from the medians of the
// repetitions (or the single run when there are none) of the benchmarks in this run.
#pragma once

#include <map>
#include <ostream>
#include <string>

#include <benchmark/benchmark.h>

namespace qfbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& reports) override;

  // Prints the table; a ratio whose benchmarks did not run says why.
  void printRatios(std::ostream& out) const;

 private:
  struct Figure {
    double nanoseconds = 0;  // real time per iteration
    std::string skipped;     // why the benchmark gave no figure
    bool median = false;
  };
  std::map<std::string, Figure> figures_;
};

}  // namespace qfbench
