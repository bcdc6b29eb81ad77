#include "client/plot/run_results.h"

#include <gtest/gtest.h>

#include "client/maha_instance.h"

namespace quorlex::client {
namespace {

const std::string kFixtures = QUORLEX_PLOT_FIXTURES;

TEST(RunResults, ReadsAParasiticLossRunsCurveAndWindows) {
  const std::optional<RunResults> r = ReadRunResults(kFixtures + "/parasitics.results.json");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->test, "parasitics");
  EXPECT_EQ(r->result, "completed");
  ASSERT_TRUE(r->losses.has_value());
  EXPECT_NEAR(r->losses->hp15, 1.295, 1e-9);
  EXPECT_NEAR(r->losses->hp25, 2.225, 1e-9);
  ASSERT_EQ(r->losses->curve.size(), 35u);
  EXPECT_EQ(r->losses->curve.front().speedMph, 0);
  EXPECT_EQ(r->losses->curve.back().speedMph, 34);
  ASSERT_EQ(r->losses->windows.size(), 5u);
  EXPECT_EQ(r->losses->windows.front().speedMph, 30);
  EXPECT_EQ(r->losses->windows.back().speedMph, 10);
  EXPECT_TRUE(r->coastWindows.empty());
}

TEST(RunResults, ReadsACoastdownsWindows) {
  const std::optional<RunResults> r = ReadRunResults(kFixtures + "/coastdown.results.json");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->test, "coastdown");
  EXPECT_FALSE(r->losses.has_value());
  ASSERT_EQ(r->coastWindows.size(), 2u);
  const CoastWindow& high = r->coastWindows[0];
  EXPECT_EQ(high.name, "high");
  EXPECT_EQ(high.topMph, 30);
  EXPECT_EQ(high.bottomMph, 20);
  EXPECT_EQ(high.hp, 8);
  EXPECT_NEAR(high.calculatedSeconds, 8.374871253967285, 1e-9);
  EXPECT_NEAR(high.actualSeconds, 8.380000114440918, 1e-9);
  EXPECT_NEAR(high.deltaSeconds, 0.0051288604736328125, 1e-9);
  EXPECT_NEAR(high.percent, 0.06124106649643366, 1e-9);
  EXPECT_EQ(r->coastWindows[1].name, "low");
}

TEST(RunResults, NoFileIsNoResults) {
  EXPECT_FALSE(ReadRunResults(testing::TempDir() + "no-such.results.json").has_value());
}

struct BadResults {
  const char* json;
  const char* says;
};

TEST(RunResults, WhatIsNotATestsResultsIsRefused) {
  const char* window = R"("topMph": 55, "bottomMph": 40, "hp": 12, "calculatedSeconds": 5.9,
      "actualSeconds": 5.6, "deltaSeconds": -0.3, "percent": -4.8)";
  const std::string lowAboveTop = std::string(R"({"test": "coastdown", "windows": [{"name": "low", )") +
                                  R"("topMph": 15, "bottomMph": 30, "hp": 6, "calculatedSeconds": 5.9,
      "actualSeconds": 5.6, "deltaSeconds": -0.3, "percent": -4.8}]})";
  const std::string noName = std::string(R"({"test": "coastdown", "windows": [{"name": "middle", )") + window + "}]}";
  const BadResults cases[] = {
      {"{\"test\": \"parasitics\"", "r.json is not a test's results: "},
      {"[1, 2]", "it is not a JSON object"},
      {R"({"result": "completed"})", "\"test\" is not a text"},
      {R"({"test": "parasitics", "losses": 3})", "\"losses\" is not an object"},
      {R"({"test": "parasitics", "losses": {"hp15": 1, "hp25": "2", "curve": [], "windows": []}})",
       "\"losses\": \"hp25\" is not a number"},
      {R"({"test": "parasitics", "losses": {"hp15": 1, "hp25": 2, "windows": []}})",
       "\"losses\": \"curve\" is not a list"},
      {R"({"test": "parasitics", "losses": {"hp15": 1, "hp25": 2, "curve": [{"speedMph": 0}], "windows": []}})",
       "\"losses\" \"curve\" 1: \"lossHp\" is not a number"},
      {R"({"test": "parasitics", "losses": {"hp15": 1, "hp25": 2, "curve": [], "windows": [7]}})",
       "\"losses\" \"windows\" 1: not an object"},
      {R"({"test": "coastdown", "windows": {}})", "\"windows\" is not a list"},
      {noName.c_str(), "\"windows\" 1: \"name\" is neither \"high\" nor \"low\""},
      {lowAboveTop.c_str(), "\"windows\" 1: the top speed is not above the bottom speed"},
  };
  for (const BadResults& c : cases) {
    try {
      ParseRunResults(c.json, "r.json");
      ADD_FAILURE() << "taken: " << c.json;
    } catch (const ClientError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what() << "\nfor: " << c.json;
    }
  }
}

}  // namespace
}  // namespace quorlex::client
