#pragma once

// A read-only view of a text-to-text map that answers an absent key with the empty text.

#include <map>
#include <string>

namespace lu {

class constmapview {
 public:
  explicit constmapview(const std::map<std::string, std::string>& map) : FMap(&map) {}
  const std::string& operator[](const std::string& key) const {
    static const std::string empty;
    const auto it = FMap->find(key);
    return it == FMap->end() ? empty : it->second;
  }
  bool contains(const std::string& key) const { return FMap->contains(key); }
  const std::map<std::string, std::string>& map() const { return *FMap; }

 private:
  const std::map<std::string, std::string>* FMap;
};

}  // namespace lu
