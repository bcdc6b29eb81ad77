#include "faults/matrix_table.h"

#include <algorithm>
#include <iomanip>
#include <map>
#include <sstream>

namespace quorlex::faults {

namespace {
struct Cell {
  int cases = 0;
  int holding = 0;
};
constexpr int kRowWidth = 34;
constexpr int kCellWidth = 16;

std::string CellText(const Cell& c) {
  return c.cases == 0 ? "-" : std::to_string(c.holding) + "/" + std::to_string(c.cases);
}
}  // namespace

std::string MatrixTable(const std::vector<CaseRecord>& cases) {
  std::vector<std::string> rows;
  std::map<std::string, std::map<FaultKind, Cell>> cells;
  std::map<FaultKind, Cell> totals;
  for (const CaseRecord& c : cases) {
    const std::string& row = c.procedure->row;
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    const bool holds = c.outcome.failures.empty();
    for (Cell* cell : {&cells[row][c.kind], &totals[c.kind]}) {
      ++cell->cases;
      cell->holding += holds ? 1 : 0;
    }
  }
  std::ostringstream out;
  out << std::left << std::setw(kRowWidth) << "procedure (holding/cases)";
  for (FaultKind k : kFaultKinds) out << std::setw(kCellWidth) << FaultKindName(k);
  out << "all\n";
  const auto line = [&](const std::string& name, std::map<FaultKind, Cell>& row) {
    Cell all;
    out << std::setw(kRowWidth) << name;
    for (FaultKind k : kFaultKinds) {
      out << std::setw(kCellWidth) << CellText(row[k]);
      all.cases += row[k].cases;
      all.holding += row[k].holding;
    }
    out << CellText(all) << "\n";
  };
  for (const std::string& row : rows) line(row, cells[row]);
  line("all procedures", totals);
  return out.str();
}

std::string FailingCases(const std::vector<CaseRecord>& cases) {
  std::ostringstream out;
  for (const CaseRecord& c : cases) {
    if (c.outcome.failures.empty()) continue;
    const Exchange& e = c.outcome.exchange;
    out << c.procedure->name << " | " << FaultKindName(c.kind) << " | exchange " << e.index << " \"" << e.request
        << "\" at " << e.atMs << " ms, stage " << e.stage;
    if (!e.member.empty()) out << ", in " << e.member;
    out << "\n";
    for (const std::string& f : c.outcome.failures) out << "    " << f << "\n";
  }
  return out.str();
}

}  // namespace quorlex::faults
