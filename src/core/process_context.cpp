#include "core/process_context.h"

#include "calibration/calibration_procedures.h"
#include "dynotests/test_procedures.h"
#include "link/frm_comm.h"
#include "support/msg_events.h"

namespace quorlex {

ProcessContext::ProcessContext(Platform& platform) : platform(platform) {
  InstallTestProcedures(*this);
  InstallCalibrationProcedures(*this);
}

ProcessContext::~ProcessContext() = default;

std::string ProcessContext::ProgramFolder() {
  std::string path = platform.ExecutablePath();
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash);
}

}  // namespace quorlex
