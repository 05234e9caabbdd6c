/*
 * Maps between registry index, function name and node class over the constant rows of
 * KivFunctionRows, where an index is the row's position. Names are found through a hash map filled
 * on first use, node classes by a scan from row 0.
 */
#include "ukiv/UKivFunctions.h"

#include "UAssert.h"

#include <iterator>
#include <unordered_map>

namespace DudizezAzevoz {

namespace {

constexpr int32_t NoUpperLimit = 2147483647;

constexpr const auto& Functions = KivFunctionRows;
static_assert(std::size(Functions) == 276, "one row per registry index");
// Row positions serve as indexes, so a row added before "self" shifts it from 100 and stops the
// build here.
static_assert(Functions[100].Name == "self" && Functions[275].MaxParams <= NoUpperLimit);

// The name index of every row, built on the first lookup.
const std::unordered_map<std::string_view, int32_t>& BuildFunctionIndex() {
  // The string_view keys stay valid because they view string literals in the constant rows.
  static const std::unordered_map<std::string_view, int32_t> index = [] {
    std::unordered_map<std::string_view, int32_t> map;
    for (int32_t i = 0; i < static_cast<int32_t>(std::size(Functions)); ++i) {
      const bool inserted = map.emplace(Functions[i].Name, i).second;
      LU_ASSERT_MSG(inserted, "duplicate function name");
    }
    return map;
  }();
  return index;
}

}  // namespace

const int32_t KIVFunctionCount = static_cast<int32_t>(std::size(Functions));

const TKivFunctionName& KivFunctionAt(int32_t index) {
  LU_ASSERT(index >= 0 && index < KIVFunctionCount);
  return Functions[index];
}

int32_t KIVFunctionIndex(std::string_view lowerCaseName) {
  const auto& index = BuildFunctionIndex();
  const auto it = index.find(lowerCaseName);
  return it == index.end() ? -1 : it->second;
}

int32_t KivFunctionIndexOfClass(std::string_view className) { return KivFunctionRowOfClass(className); }

std::string KivFunctionName(int32_t index) { return std::string(KivFunctionAt(index).Name); }

}  // namespace DudizezAzevoz
