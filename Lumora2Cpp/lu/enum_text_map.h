#pragma once

// The sorted text maps of the enumeration tables, apart from lu/enums.h so that the many units that
// declare or use enumerations do not parse <map>.

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <map>
#include <utility>

namespace enums {

// A sorted map with unique keys, built once from pairs; of a key given twice the first pair stays.
template <class Key, class Value>
class EnumTextMap {
 public:
  EnumTextMap(std::initializer_list<std::pair<Key, Value>> pairs) {
    for (const auto& p : pairs) FMap.insert(p);
  }
  // Nothing when the key is absent.
  template <class K>
  const Value* Find(const K& key) const {
    const auto it = FMap.find(key);
    return it == FMap.end() ? nullptr : &it->second;
  }
  auto begin() const { return FMap.begin(); }
  auto end() const { return FMap.end(); }
  std::size_t size() const { return FMap.size(); }

 private:
  std::map<Key, Value, std::less<>> FMap;
};

}  // namespace enums
