#pragma once

#include <cstdint>
#include <memory>
#include <set>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

// A format version: a base number and single later changes above it that the data also carries.
class TVersionSet {
 public:
  int32_t FBase = 0;
  std::set<int32_t> FExtra;

  TVersionSet() = default;
  // The extras must lie above base + 1 (assertions otherwise); any base is accepted, the largest int32_t too.
  TVersionSet(int32_t base, std::set<int32_t> extra);

  bool includes(int32_t n) const { return FBase >= n || FExtra.count(n) != 0; }
  // True when other offers everything this version needs.
  bool isSupportedBy(const TVersionSet& other) const;
  bool operator==(const TVersionSet& other) const = default;

  // The smallest set that holds every version of both: extras that join the base extend it.
  static TVersionSet Union(const TVersionSet& a, const TVersionSet& b);

  // The members "Base" (0 when absent) and "Extra" of the element. What was read from outside is
  // taken as the smallest set holding the versions it names: extras at or below the base add
  // nothing, and one just above the base extends it.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

}  // namespace DudizezAzevoz
