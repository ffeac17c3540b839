/*
 * Keeps the generated cases in a map keyed by approach and mesh name, with a vector of the keys
 * for their order.
 */
#include "Results.h"

#include <algorithm>

double Median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  // An even count gives the upper middle value: {1, 2, 3, 4} gives 3.
  return values[values.size() / 2];
}

std::string CaseKey(Approach a, const MeshCase& c) { return std::string(ApproachName(a)) + "/" + c.Name(); }

CaseResult& CaseResults::Add(Approach a, const MeshCase& c) {
  const std::string key = CaseKey(a, c);
  auto inserted = byKey_.emplace(key, CaseResult{});
  // A repeated case keeps its first entry and is not listed twice.
  if (inserted.second) {
    inserted.first->second.approach = a;
    inserted.first->second.mesh = c;
    order_.push_back(key);
  }
  // Map elements do not move, so this reference stays valid through later Adds.
  return inserted.first->second;
}

CaseResult* CaseResults::Get(const std::string& key) {
  auto it = byKey_.find(key);
  return it == byKey_.end() ? nullptr : &it->second;
}

const CaseResult* CaseResults::Find(Approach a, MeshKind kind, std::int64_t tri3s) const {
  auto it = byKey_.find(CaseKey(a, {kind, tri3s}));
  // Unlike Get, hides a case that is registered but not done.
  return it != byKey_.end() && it->second.done ? &it->second : nullptr;
}
