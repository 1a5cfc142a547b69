#pragma once
// The console report of a benchmark program that keeps each benchmark's time per iteration, so
// the program can print its figures against their targets at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

class TKeepingReporter : public benchmark::ConsoleReporter {
public:
  TKeepingReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& AReports) override {
    for (const Run& Report : AReports)
      if (Report.error_occurred)
        FErrors.push_back(Report.benchmark_name() + ": " + Report.error_message);
      else
        FTimes[Report.benchmark_name()] = Report.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(AReports);
  }

  // The time per iteration of the benchmark whose name starts with AName; 0 when it did not run.
  double Time(const std::string& AName) const {
    const auto Found = FTimes.lower_bound(AName);
    return Found != FTimes.end() && Found->first.starts_with(AName) ? Found->second : 0;
  }

  // "<benchmark>: <message>" of every benchmark that stopped with an error.
  const std::vector<std::string>& Errors() const { return FErrors; }

private:
  std::map<std::string, double> FTimes;
  std::vector<std::string> FErrors;
};

}  // namespace bench
