#pragma once

namespace quorlex {

class ProcessContext;

// The procedure tick of the constant-target, ASM and vehicle-simulation tests: switches
// the regulator of the mode on, then leaves the regulating to the device until the
// test is stopped.
void PerformRegulatedTest(ProcessContext& ctx);

}  // namespace quorlex
