#include "client/dyno_test_run.h"

#include <gtest/gtest.h>

namespace quorlex::client {
namespace {

TEST(DynoTestRun, TheResultsFileStandsBesideTheRecording) {
  const std::pair<const char*, const char*> cases[] = {
      {"RUN.csv", "RUN.results.json"},
      {"/var/tmp/runs/parasitics.csv", "/var/tmp/runs/parasitics.results.json"},
      {"run", "run.results.json"},
      {"run.csv.old", "run.csv.old.results.json"},
      {".csv", ".csv.results.json"},
  };
  for (const auto& [recording, results] : cases) EXPECT_EQ(ResultsPath(recording), results) << recording;
}

}  // namespace
}  // namespace quorlex::client
