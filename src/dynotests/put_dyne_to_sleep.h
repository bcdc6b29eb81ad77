#pragma once

namespace quorlex {

class ProcessContext;

// One step of the shutdown after warm-up, parasitics and coastdown per call: regulator
// and motor off, the rolls braked to rest, the constant-load target restored,
// augmented braking, both stopwatches and belt compensation off. PDTS_CS is Completed
// once it has run through.
void PutDyneToSleep(ProcessContext& ctx);

}  // namespace quorlex
