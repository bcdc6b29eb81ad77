// The fault matrix: each procedure run healthily on the virtual platform against the
// simulated controller, then once per device exchange with that exchange faulted, and
// the five invariants checked after each case.
//
//   quorlex-faults [--slice] [--jobs N] [--only TEXT]...
//   quorlex-faults --record-healthy DIR | --compare-healthy DIR

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "faults/case_pool.h"
#include "faults/fault_case.h"
#include "faults/healthy_runs.h"
#include "faults/matrix_table.h"
#include "faults/procedures.h"

using namespace quorlex::faults;

namespace {

// A process that runs longer than this in real time is taken for hung.
constexpr int kWallSecondsPerRun = 300;
constexpr int kProgressEvery = 250;

struct Options {
  bool slice = false;
  int jobs = 0;
  std::vector<std::string> only;
  std::string recordDir;
  std::string compareDir;
};

[[noreturn]] void Usage() {
  std::cerr << "usage: quorlex-faults [--slice] [--jobs N] [--only TEXT]...\n"
               "       quorlex-faults --record-healthy DIR | --compare-healthy DIR\n";
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage();
      return argv[++i];
    };
    if (a == "--slice") o.slice = true;
    else if (a == "--jobs") o.jobs = std::atoi(value().c_str());
    else if (a == "--only") o.only.push_back(value());
    else if (a == "--record-healthy") o.recordDir = value();
    else if (a == "--compare-healthy") o.compareDir = value();
    else Usage();
  }
  if (o.jobs <= 0) o.jobs = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN) / 2);
  return o;
}

std::vector<Recording> Healthy(const std::vector<Procedure>& procedures, int jobs, bool& ok) {
  const auto runs = RunJobs(static_cast<int>(procedures.size()), jobs, kWallSecondsPerRun,
                            [&](int i) { return ToText(RecordHealthy(procedures[static_cast<std::size_t>(i)])); });
  std::vector<Recording> out;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!runs[i].ok) {
      std::cerr << "healthy run of " << procedures[i].name << ": " << runs[i].trouble << "\n";
      ok = false;
    }
    out.push_back(RecordingFromText(runs[i].text));
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const auto started = std::chrono::steady_clock::now();
  bool ok = true;

  // The tests' own runs show their stages; StopTest is tried in each.
  std::vector<Procedure> procedures = BaseProcedures();
  std::vector<Recording> healthy = Healthy(procedures, o.jobs, ok);
  const auto chosen = [&](const Procedure& p) {
    return o.only.empty() || std::any_of(o.only.begin(), o.only.end(), [&](const std::string& text) {
             return p.name.find(text) != std::string::npos;
           });
  };
  std::vector<Procedure> stopped;
  for (std::size_t i = 0; i < procedures.size(); ++i) {
    if (procedures[i].kind != Procedure::Kind::Test) continue;
    std::set<int> seen;
    for (int stage : healthy[i].stages) {
      Procedure p = StoppedInStage(procedures[i], stage);
      if (seen.insert(stage).second && (chosen(p) || !o.recordDir.empty() || !o.compareDir.empty())) stopped.push_back(p);
    }
  }
  const std::vector<Recording> stoppedRuns = Healthy(stopped, o.jobs, ok);
  procedures.insert(procedures.end(), stopped.begin(), stopped.end());
  healthy.insert(healthy.end(), stoppedRuns.begin(), stoppedRuns.end());
  if (!ok) return 1;

  if (!o.recordDir.empty()) {
    WriteHealthyRuns(o.recordDir, procedures, healthy);
    std::cout << "recorded the healthy runs of " << procedures.size() << " procedures in " << o.recordDir << "\n";
    return 0;
  }
  if (!o.compareDir.empty()) {
    std::string report;
    const bool same = CompareHealthyRuns(o.compareDir, procedures, healthy, report);
    std::cout << report << (same ? "every healthy run is the same as recorded\n" : "healthy runs differ\n");
    return same ? 0 : 1;
  }

  // One case per exchange and fault kind. The slice takes one case per row of the
  // table and fault kind: each kind another procedure of the row and another part of
  // its run.
  struct Case {
    std::size_t procedure;
    int exchange;
    FaultKind kind;
  };
  std::vector<std::vector<std::size_t>> rows;
  for (std::size_t p = 0; p < procedures.size(); ++p) {
    if (!chosen(procedures[p]) || healthy[p].firstFaulted >= static_cast<int>(healthy[p].exchanges.size())) continue;
    auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return procedures[r[0]].row == procedures[p].row; });
    if (row == rows.end()) {
      rows.push_back({p});
    } else {
      row->push_back(p);
    }
  }
  std::vector<Case> cases;
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < std::size(kFaultKinds); ++k) {
      for (std::size_t member = 0; member < row.size(); ++member) {
        const std::size_t p = row[member];
        const int first = healthy[p].firstFaulted;
        const int n = static_cast<int>(healthy[p].exchanges.size()) - first;
        if (!o.slice) {
          for (int e = first; e < first + n; ++e) cases.push_back({p, e, kFaultKinds[k]});
        } else if (member == (k * 3) % row.size()) {
          cases.push_back({p, first + static_cast<int>((2 * k + 1) * static_cast<std::size_t>(n) / 10), kFaultKinds[k]});
        }
      }
    }
  }
  std::cout << "fault matrix" << (o.slice ? " slice" : "") << ": " << procedures.size() << " procedures, "
            << cases.size() << " cases\n"
            << std::flush;

  const auto runs = RunJobs(
      static_cast<int>(cases.size()), o.jobs, kWallSecondsPerRun,
      [&](int i) {
        const Case& c = cases[static_cast<std::size_t>(i)];
        return ToText(RunFaulted(procedures[c.procedure], healthy[c.procedure], c.exchange, c.kind));
      },
      [&](int ended) {
        if (ended % kProgressEvery == 0) std::cerr << ended << "/" << cases.size() << " cases\n";
      });
  std::vector<CaseRecord> records;
  int holding = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    CaseRecord r{&procedures[cases[i].procedure], cases[i].kind, {}};
    if (runs[i].ok) {
      r.outcome = OutcomeFromText(runs[i].text);
    } else {
      r.outcome.exchange = healthy[cases[i].procedure].exchanges[static_cast<std::size_t>(cases[i].exchange)];
      r.outcome.failures.push_back("I1 the case " + runs[i].trouble);
    }
    holding += r.outcome.failures.empty() ? 1 : 0;
    records.push_back(std::move(r));
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << MatrixTable(records) << "\n";
  const std::string failing = FailingCases(records);
  if (!failing.empty()) std::cout << "failing cases:\n" << failing << "\n";
  std::printf("%zu cases, %d holding, %zu failing (%.1f s)\n", cases.size(), holding, cases.size() - holding, seconds);
  return holding == static_cast<int>(cases.size()) ? 0 : 1;
}
