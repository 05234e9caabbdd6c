#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// An ordered list of distinct strings with a hash index from string to position,
// case-sensitive or ignoring ASCII case. Insert and Delete leave the index stale;
// the next lookup rebuilds it. The index is a cache of the strings, so a lookup is a const read,
// but one that may rebuild: not for concurrent lookups on a stale list.
class THashedStringListN {
 public:
  // A requested size above 2^30 buckets throws lu::exception; so does growing past 2^29 strings.
  THashedStringListN(int32_t requestedSize, bool caseSensitive);

  void Clear();
  // The position of the text, appended when absent.
  int32_t Add(std::string_view text);
  // The position of the text, or -1.
  int32_t IndexOf(std::string_view text) const;
  // Inserts before a position from 0 to Count(); an equal string elsewhere is removed first.
  void Insert(int32_t Index, std::string_view text);
  // Nothing for a negative position.
  void Delete(int32_t index);

  int32_t Count() const { return static_cast<int32_t>(Data.size()); }
  const std::string& operator[](int32_t i) const { return Data[static_cast<size_t>(i)]; }
  const std::vector<std::string>& Strings() const { return Data; }
  int32_t BucketCount() const { return FHashN; }
  bool CaseSensitive() const { return FCaseSensitive; }
  // Lookups follow the new rule at once; texts equal under it stay in the list until it is rebuilt.
  void SetCaseSensitive(bool caseSensitive) {
    if (caseSensitive == FCaseSensitive) return;
    FCaseSensitive = caseSensitive;
    FStale = true;
  }

 private:
  uint32_t Hash(std::string_view text) const;
  bool Same(std::string_view a, std::string_view b) const;
  void SetMask();
  void Grow();
  void Rebuild() const;

  int32_t FHashN;
  int32_t FHashMask = 0;
  mutable std::vector<int32_t> FHashList;
  std::vector<std::string> Data;
  int32_t FStep = 1;
  bool FCaseSensitive;
  mutable bool FStale = false;
};

}  // namespace DudizezAzevoz
