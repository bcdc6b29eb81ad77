/*
 * Lift commands are passed on to the functions in calibration/lifts.h, and the restraint position
 * is read through RestraintIn. The other members have no hardware behind them and answer with
 * constants, so that a host can call them without getting an error. Some of these also log that
 * they are not implemented, while others stay silent. Nothing here keeps state of its own; what is
 * shared is the context ctx_.
 */
#include "calibration/lifts.h"
#include "server/cls_maha_interface.h"
#include "core/member_trace.h"

namespace quorlex {

// Lifts.

std::int32_t clsMahaInterface::RaiseLifts(bool TWDLift, bool FWDLift) {
  // The namespace must be spelled out: inside the class the plain name finds this two-argument
  // member first, and the call with ctx_ would not compile.
  return quorlex::RaiseLifts(ctx_, TWDLift, FWDLift);
}

std::int32_t clsMahaInterface::LowerLifts(bool TWDLift, bool FWDLift) {
  return quorlex::LowerLifts(ctx_, TWDLift, FWDLift);
}

// Restraints: the machine reports their position but has no drive to move them.

std::int32_t clsMahaInterface::CenterRestraints() { return gQEDRAErrNoError; }
std::int32_t clsMahaInterface::EdgeRestraints() { return gQEDRAErrNoError; }

std::int32_t clsMahaInterface::StopRestraints() {
  LogNotImplemented(ctx_, "StopRestraints");
  return gQEDRAErrNoError;
}

bool clsMahaInterface::CenterRestraintsEnable() { return false; }
bool clsMahaInterface::EdgeRestraintsEnable() { return false; }
// Left and right share one reading, so the two sides can never be told apart.
bool clsMahaInterface::LeftRestraintIn() { return RestraintIn(ctx_); }
bool clsMahaInterface::RightRestraintIn() { return RestraintIn(ctx_); }
bool clsMahaInterface::LeftRestraintMoving() { return false; }

bool clsMahaInterface::RightRestraintMoving() {
  LogNotImplemented(ctx_, "RightRestraintMoving");
  return false;
}

bool clsMahaInterface::LeftRestraintCentered() {
  LogNotImplemented(ctx_, "LeftRestraintCentered");
  return false;
}

bool clsMahaInterface::RightRestraintCentered() {
  LogNotImplemented(ctx_, "RightRestraintCentered");
  return false;
}

// A fixed true, which does not follow RestraintIn, while both centered members give a fixed false.
bool clsMahaInterface::RetraintsEdged() {
  LogNotImplemented(ctx_, "RetraintsEdged");
  return true;
}

// The front-wheel-drive base: this dynamometer has none.

std::int32_t clsMahaInterface::ExtendFWDBaseToLimit() { return gQEDRAErrNoError; }

std::int32_t clsMahaInterface::RetractFWDBaseToLimit() {
  LogNotImplemented(ctx_, "RetractFWDBaseToLimit");
  return gQEDRAErrNoError;
}

std::int32_t clsMahaInterface::StopFWDBase() {
  LogNotImplemented(ctx_, "StopFWDBase");
  return gQEDRAErrNoError;
}

// The arguments are unnamed because they are ignored: any distance gives the same success.
std::int32_t clsMahaInterface::SetFWDBaseDistance(float, bool) {
  LogNotImplemented(ctx_, "SetFWDBaseDistance");
  return gQEDRAErrNoError;
}

std::int32_t clsMahaInterface::SetFWDBaseState(bool) {
  LogNotImplemented(ctx_, "SetFWDBaseState");
  return gQEDRAErrNoError;
}

bool clsMahaInterface::EngageFWDBaseEnable() { return false; }
bool clsMahaInterface::ExtendFWDBaseEnable() { return false; }
bool clsMahaInterface::FWDBaseAtExtendLimit() { return false; }
bool clsMahaInterface::FWDBaseAtRetractLimit() { return false; }
bool clsMahaInterface::FWDBaseLiftEnable() { return false; }
bool clsMahaInterface::FWDBaseLiftStatus() { return false; }
bool clsMahaInterface::FWDBaseMoving() { return false; }

bool clsMahaInterface::RetractFWDBaseEnable() {
  LogNotImplemented(ctx_, "RetractFWDBaseEnable");
  return false;
}

float clsMahaInterface::FWDWheelBase() { return 0.0f; }

}  // namespace quorlex
