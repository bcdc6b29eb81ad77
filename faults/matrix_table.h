#pragma once

// The matrix's report: procedure x fault kind (cases holding / cases), then every
// failing case with its exchange.

#include <string>
#include <vector>

#include "faults/fault_case.h"
#include "faults/procedures.h"

namespace quorlex::faults {

struct CaseRecord {
  const Procedure* procedure = nullptr;
  FaultKind kind = FaultKind::Nak;
  CaseOutcome outcome;
};

std::string MatrixTable(const std::vector<CaseRecord>& cases);
std::string FailingCases(const std::vector<CaseRecord>& cases);

}  // namespace quorlex::faults
