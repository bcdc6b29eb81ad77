#include "sim/fault_switches.h"

#include <algorithm>

namespace quorlex::sim {

bool Strikes(FaultRule& rule, SensorNoise& dice) {
  if (rule.next > 0) {
    --rule.next;
    return true;
  }
  return rule.rate > 0 && dice.Uniform() < rule.rate;
}

bool TargetedFault::Matches(const HostRequest& request) const {
  if (request.kind != HostRequest::Kind::Command) return false;
  if (variable >= 0) return (request.command == 'E' || request.command == 'F') && request.variable == variable;
  return request.command == command;
}

bool FaultSwitches::StrikesTargeted(TargetedFault::Kind kind, const HostRequest& request) {
  for (auto it = targeted.begin(); it != targeted.end(); ++it) {
    if (it->kind != kind || it->next <= 0 || !it->Matches(request)) continue;
    if (--it->next == 0) targeted.erase(it);
    return true;
  }
  return false;
}

void FaultSwitches::ClearTargeted(TargetedFault::Kind kind) {
  std::erase_if(targeted, [kind](const TargetedFault& f) { return f.kind == kind; });
}

}  // namespace quorlex::sim
