#pragma once

namespace quorlex {

class ProcessContext;

// Fills in the update cycle's ticks of the test procedures, by test index.
void InstallTestProcedures(ProcessContext& ctx);

}  // namespace quorlex
