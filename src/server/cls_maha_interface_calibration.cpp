#include "calibration/calibration_procedures.h"
#include "core/process_context.h"
#include "server/cls_maha_interface.h"
#include "core/error_text.h"
#include "core/member_trace.h"

namespace quorlex {

// A running test is asked to stop and the calibration starts in the same moment; a
// calibration already running starts again from its first step.
std::int32_t clsMahaInterface::SpanAnalogInput(QEDRAAnalogInputIndeces WhichInput) {
  QEDRAErrorConstants result = gQEDRAErrNoError;
  if (!ctx_.Connected) {
    result = gQEDRAErrNoLinkToDevice;
  } else if (!IsCalibratedInput(WhichInput)) {
    result = gQEDRAErrInvalidParameter;
  } else {
    StopTest();
    StartCalibration(ctx_, WhichInput);
  }
  if (result == gQEDRAErrInvalidParameter) {
    LogNotImplemented(ctx_, "SpanAnalogInput");
  } else {
    TraceMember(ctx_, "SpanAnalogInput - " + ErrorText(result));
  }
  return result;
}

}  // namespace quorlex
