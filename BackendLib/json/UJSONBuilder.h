#pragma once

// Streaming JSON writers: members are appended to one text in call order, compact and
// all-ASCII, without building a document tree.

#include "uid/UUID.h"

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace DudizezAzevoz {

// The integer kinds the writers take: signed up to 64 bits, unsigned up to 32 bits.
template <typename T>
concept JSONInteger = std::integral<T> && !std::same_as<T, bool> && (std::is_signed_v<T> || sizeof(T) <= 4);

// Each appends one value text and "," to buffer.
void JSONAppendString(std::string& buffer, std::string_view text);
void JSONAppendCString(std::string& buffer, const char* text);
void JSONAppendInt(std::string& buffer, int64_t value);
// Fixed notation with at most 15 decimals; NaN and infinities, which JSON cannot carry, as null.
void JSONAppendFloat(std::string& buffer, double value);
void JSONAppendUID(std::string& buffer, const TUID& uid);
// [red,green,blue,alpha] of an ARGB value, alpha as a fraction of 255.
void JSONAppendColor(std::string& buffer, uint32_t argb);

class TJSONArray;

// Writes one JSON object. Adding to a finished object is an assertion; nested writers are
// copied, so they stay usable and later additions to them do not reach this text.
class TJSONObject {
 public:
  TJSONObject() : Buffer("{") {}

  TJSONObject& Add(std::string_view key, std::string_view value);
  TJSONObject& Add(std::string_view key, const std::string& value) { return Add(key, std::string_view(value)); }
  TJSONObject& Add(std::string_view key, const char* value);
  TJSONObject& Add(std::string_view key, bool value);
  template <JSONInteger T>
  TJSONObject& Add(std::string_view key, T value) {
    return AddInteger(key, static_cast<int64_t>(value));
  }
  TJSONObject& Add(std::string_view key, double value);
  TJSONObject& Add(std::string_view key, const TUID& value);
  // The member's value is an array of the elements.
  TJSONObject& Add(std::string_view key, const std::vector<std::string>& values);
  TJSONObject& Add(std::string_view key, const std::vector<TUID>& values);
  template <typename T>
  TJSONObject& AddList(std::string_view key, const std::vector<T>& values) {
    return Add(key, values);
  }
  TJSONObject& AddColor(std::string_view key, uint32_t argb);
  TJSONObject& AddObject(std::string_view key, const TJSONObject& nested);
  TJSONObject& AddArray(std::string_view key, const TJSONArray& nested);
  // json is written unchanged, without any check.
  TJSONObject& AddRaw(std::string_view key, std::string_view json);

  // Closes the object on the first call; returns the text.
  std::string GetJSON();
  bool IsEmpty() const { return Buffer == "{" || Buffer == "{}"; }

  bool Finished = false;
  std::string Buffer;

 private:
  TJSONObject& AddInteger(std::string_view key, int64_t value);
  void BeginMember(int line, std::string_view key);
};

// Writes one JSON array; the same rules as TJSONObject, without keys.
class TJSONArray {
 public:
  TJSONArray() : Buffer("[") {}

  TJSONArray& Add(std::string_view value);
  TJSONArray& Add(const std::string& value) { return Add(std::string_view(value)); }
  TJSONArray& Add(const char* value);
  TJSONArray& Add(bool value);
  template <JSONInteger T>
  TJSONArray& Add(T value) {
    return AddInteger(static_cast<int64_t>(value));
  }
  TJSONArray& Add(double value);
  TJSONArray& Add(const TUID& value);
  // Each element becomes an element of this array.
  TJSONArray& Add(const std::vector<std::string>& values);
  TJSONArray& Add(const std::vector<TUID>& values);
  TJSONArray& AddColor(uint32_t argb);
  TJSONArray& AddObject(const TJSONObject& nested);
  TJSONArray& AddArray(const TJSONArray& nested);
  TJSONArray& AddRaw(std::string_view json);

  std::string GetJSON();

  bool Finished = false;
  std::string Buffer;

 private:
  TJSONArray& AddInteger(int64_t value);
};

// A translatable text of the application: {"$type": "ApplicationString", "key": text}.
TJSONObject ApplicationStringToJSON(const std::string& text);

}  // namespace DudizezAzevoz
