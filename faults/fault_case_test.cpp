// The matrix's own checks: a procedure that holds passes, and procedures rigged to
// break one invariant each are caught by that invariant.

#include "faults/fault_case.h"

#include <gtest/gtest.h>

namespace quorlex::faults {
namespace {

Procedure Lifts(std::function<void(Bench&)> run) {
  Procedure p;
  p.name = p.row = "rigged lifts";
  p.setup = [](Bench& b) { b.dyne.Connect(); };
  p.run = std::move(run);
  return p;
}

void RaiseAndLower(Bench& b) {
  b.Call("RaiseLifts", [&] { return b.dyne.RaiseLifts(true, false); });
  b.Wait(8000);
  b.Call("LowerLifts", [&] { return b.dyne.LowerLifts(true, false); });
  b.Wait(8000);
}

bool Breaks(const CaseOutcome& c, const std::string& invariant) {
  for (const std::string& f : c.failures) {
    if (f.starts_with(invariant + " ")) return true;
  }
  return false;
}

TEST(FaultCaseTest, TheHealthyRunListsTheProceduresExchangesWithoutThePolls) {
  const Recording r = RecordHealthy(Lifts(RaiseAndLower));
  ASSERT_EQ(r.exchanges.size(), 2u);
  EXPECT_EQ(r.exchanges[0].request, "5");
  EXPECT_EQ(r.exchanges[0].member, "RaiseLifts");
  EXPECT_EQ(r.exchanges[1].request, "6");
  EXPECT_GT(r.frames.size(), 20u) << "the polls are on the wire all the same";
  EXPECT_TRUE(IsPoll("C") && IsPoll("D") && IsPoll("E225"));
  EXPECT_FALSE(IsPoll("E227") || IsPoll("K") || IsPoll("F201=252.5 lbf"));
}

TEST(FaultCaseTest, EachInvariantCatchesTheProcedureRiggedToBreakIt) {
  struct Case {
    const char* name;
    std::function<void(Bench&)> run;
    FaultKind kind;
    const char* broken;  // empty: every invariant holds
  };
  const Case cases[] = {
      {"the lifts as they are", RaiseAndLower, FaultKind::Nak, ""},
      {"the lifts with the controller back after 30 s", RaiseAndLower, FaultKind::Silent30, ""},
      {"a member that reports success whatever its exchange did",
       [](Bench& b) {
         b.Call("RaiseLifts", [&] {
           b.dyne.RaiseLifts(true, false);
           return 0;
         });
         b.Wait(8000);
       },
       FaultKind::Nak, "I5"},
      {"a procedure that leaves the drive motor running",
       [](Bench& b) {
         RaiseAndLower(b);
         b.Machine().Faults().silent = false;
         b.Machine().Execute({sim::HostRequest::Kind::Command, 'J'});
       },
       FaultKind::Lose, "I2"},
      {"a member that does not answer",
       [](Bench& b) {
         b.Call("RaiseLifts", [&] {
           b.Wait(Bench::kHangMs / 10);
           return b.dyne.RaiseLifts(true, false);
         });
       },
       FaultKind::Damage, "I1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Procedure p = Lifts(c.run);
    const Recording healthy = RecordHealthy(p);
    ASSERT_FALSE(healthy.exchanges.empty());
    const CaseOutcome outcome = RunFaulted(p, healthy, 0, c.kind);
    EXPECT_EQ(outcome.exchange.request, "5");
    if (std::string(c.broken).empty()) {
      EXPECT_TRUE(outcome.failures.empty()) << ToText(outcome);
    } else {
      EXPECT_TRUE(Breaks(outcome, c.broken)) << ToText(outcome);
    }
  }
}

TEST(FaultCaseTest, OutcomesAndRecordingsKeepTheirTextThroughTheChildsAnswer) {
  CaseOutcome c;
  c.exchange = {7, "F201=252.5 lbf", 1234, 999, "StopTest"};
  c.failures = {"I2 the drive motor is still on", "I3 tab\there, new\nline"};
  const CaseOutcome back = OutcomeFromText(ToText(c));
  EXPECT_EQ(back.exchange.request, c.exchange.request);
  EXPECT_EQ(back.exchange.atMs, 1234);
  EXPECT_EQ(back.exchange.member, "StopTest");
  EXPECT_EQ(back.failures, c.failures);

  Recording r;
  r.frames = {"10 C", "20 K"};
  r.trace = "line one\r\nline\ttwo\\\r\n";
  r.results = {{"TWDTorqueVsMPHCurveA", 4.804051876068115}};
  r.firstFaulted = 3;
  const Recording rb = RecordingFromText(ToText(r));
  EXPECT_EQ(rb.frames, r.frames);
  EXPECT_EQ(rb.trace, r.trace);
  EXPECT_EQ(rb.results, r.results);
  EXPECT_EQ(rb.firstFaulted, 3);
}

}  // namespace
}  // namespace quorlex::faults
