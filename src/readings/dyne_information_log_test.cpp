#include "readings/dyne_information_log.h"

#include <gtest/gtest.h>

#include "platform/virtual/virtual_platform.h"
#include "core/process_context.h"
#include "support/test_folder.h"

namespace quorlex {
namespace {

class DyneInformationLogTest : public ::testing::Test {
 protected:
  DyneInformationLogTest() {
    ctx.log.LogFilePath = folder / "dyne.LOG";
    ctx.log.LoggingControl = 64;
  }
  std::string LogText() { return TestFolder::Read(ctx.log.LogFilePath); }

  TestFolder folder;
  VirtualPlatform platform;
  ProcessContext ctx{platform};
};

TEST_F(DyneInformationLogTest, OneStampedBlockWithTheStoredValues) {
  DyneStore& s = ctx.store;
  s.SlaveVersion = 3.145f;
  s.BaseInertia = 3000.6f;
  s.RollDiameter = 8.555f;
  s.TWDTorqueVsMPHCurveA = 0.0123456f;
  s.TWDTorqueVsMPHCurveB = -0.00123f;
  s.TWDTorqueVsMPHCurveC = 0.0000456f;
  s.RawValVar51 = 65531;
  s.RawValVar52 = 123;
  s.RawValVar53 = 0.5f;
  s.ParasiticLossesHP15 = 2.675f;
  s.ParasiticLossesHP25 = 7.5f;
  s.RawValVar98 = 268;
  s.RawValVar99 = 750;
  LogDyneInformation(ctx);
  EXPECT_EQ(LogText(),
            "083000.00-**** Current Dyne Information ****\n"
            "           Firmware_Version: 3.15\n"
            "           Base_Inertia    : 3001 Pounds\n"
            "           Roller_Diameter : 8.555 Inches\n"
            "           Parasitics Coefficients\n"
            "              K: 12.34560e-03  Raw_Val_Var51: 65531\n"
            "              A: -1.23000e-03  Raw_Val_Var52: 123\n"
            "              B: 45.60000e-06  Raw_Val_Var53: 0.5\n"
            "              C: 0.00000e+00\n"
            "           Parasitic_Losses_HP\n"
            "              @15Mph: 2.68  Raw_Val_Var98: 268\n"
            "              @25Mph: 7.50  Raw_Val_Var99: 750\n");
}

TEST_F(DyneInformationLogTest, NothingWithLoggingOff) {
  ctx.log.LoggingControl = 0;
  LogDyneInformation(ctx);
  EXPECT_EQ(LogText(), "");
}

}  // namespace
}  // namespace quorlex
