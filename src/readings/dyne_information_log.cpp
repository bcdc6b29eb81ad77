#include "readings/dyne_information_log.h"

#include <string>

#include "core/process_context.h"
#include "support/runtime.h"

namespace quorlex {

void LogDyneInformation(ProcessContext& ctx) {
  if (ctx.log.LoggingControl == 0) return;
  const DyneStore& s = ctx.store;
  const std::string sci = "#0.00000e+00;-0.00000e+00";
  const std::string lines[] = {
      "**** Current Dyne Information ****",
      "           Firmware_Version: " + FormatNumber(s.SlaveVersion, "#0.00"),
      "           Base_Inertia    : " + FormatNumber(s.BaseInertia, "###0") + " Pounds",
      "           Roller_Diameter : " + FormatNumber(s.RollDiameter, "#0.000") + " Inches",
      "           Parasitics Coefficients",
      "              K: " + FormatNumber(s.TWDTorqueVsMPHCurveA, sci) + "  Raw_Val_Var51: " + SingleText(s.RawValVar51),
      "              A: " + FormatNumber(s.TWDTorqueVsMPHCurveB, sci) + "  Raw_Val_Var52: " + SingleText(s.RawValVar52),
      "              B: " + FormatNumber(s.TWDTorqueVsMPHCurveC, sci) + "  Raw_Val_Var53: " + SingleText(s.RawValVar53),
      "              C: " + FormatNumber(s.ParasiticsK, sci),
      "           Parasitic_Losses_HP",
      "              @15Mph: " + FormatNumber(s.ParasiticLossesHP15, "#0.00") + "  Raw_Val_Var98: " +
          SingleText(s.RawValVar98),
      "              @25Mph: " + FormatNumber(s.ParasiticLossesHP25, "#0.00") + "  Raw_Val_Var99: " +
          SingleText(s.RawValVar99),
  };
  std::string message;
  for (const std::string& line : lines) {
    if (!message.empty()) message += "\r\n";
    message += line;
  }
  ctx.log.WriteLog(message);
}

}  // namespace quorlex
