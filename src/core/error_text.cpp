/*
 * Translates in two independent steps without shared state: a link transaction status becomes an
 * error constant, and an error constant becomes display text. A timeout, status 4, becomes 202 and
 * then "DI: Comm Error".
 */
#include "core/error_text.h"

namespace quorlex {

// Takes a plain integer so that numbers outside the enumeration still get a text: 12 gives
// "Unknown Error. [12]".
std::string ErrorText(std::int32_t TheError) {
  switch (TheError) {
    case gQEDRAErrNoError: return "No Error";
    case gQEDRAErrUnknownCommand: return "Dev: Unknown Command";
    case gQEDRAErrInvalidParameter: return "Dev: Invalid Parameter";
    case gQEDRAErrCantRaiseLiftNow: return "Dev: Cant Raise Lift Now";
    case gQEDRAErrCantStartMotorNow: return "Dev: Cant Start Motor Now";
    case gQEDRAErrCantStartTestNow: return "Dev: Cant Start Test Now";
    case gQEDRAErrCantZeroNow: return "Dev: Cant Zero Now";
    case gQEDRAErrCantSpanNow: return "Dev: Cant Span Now";
    case gQEDRAErrErrorSavingCalibration: return "Dev: Error Saving Calibration";
    case gQEDRAErrCantMoveFWDBaseNow: return "Dev: Cant Move Base Now";
    case gQEDRAErrCantMoveRestraintsNow: return "Dev: Cant Move Restraints Now";
    case gQEDRAErrCantChangeFWDBaseStateNow: return "Dev: Cant Change 2WD/4WD State Now";
    case gQEDRAErrNoLinkToDevice: return "DI: No Link To Device";
    case gQEDRAErrInvalidValue: return "DI: Invalid Value";
    case gQEDRAErrCommError: return "DI: Comm Error";
    default: return "Unknown Error. [" + std::to_string(TheError) + "]";
  }
}

// The input uses the link's CommandStatus numbering, not the error constants: 6 here means unknown
// command, whose constant is 1.
QEDRAErrorConstants StatusToError(std::int32_t Status) {
  switch (Status) {
    case 6: return gQEDRAErrUnknownCommand;
    case 7: return gQEDRAErrNoLinkToDevice;
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 8: return gQEDRAErrCommError;
    // Covers 0 and every unlisted number, so a new failure status without its own case would read
    // as success.
    default: return gQEDRAErrNoError;
  }
}

}  // namespace quorlex
