#pragma once

// Enumerations declared together with the names of their values, and the
// tables built over them at start-up. Declare an enumeration with
//   LU_ENUM(TSortDirection, stAscending, stDescending)
// which gives the plain enumeration TSortDirectionDef, its descriptor
// "TSortDirection,stAscending, stDescending," and the checked value type
// TSortDirection = enums::EnumValue<TSortDirectionDef, 2>.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace enums {

namespace detail {

constexpr bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Type name, ",", then names each followed by "," and all but the first preceded by one blank.
constexpr bool WellFormed(std::string_view d) {
  if (d.empty() || d.back() != ',') return false;
  std::size_t i = 0;
  bool first = true;
  bool typeName = true;
  while (i < d.size()) {
    if (!first && !typeName) {
      if (d[i] != ' ') return false;
      ++i;
    }
    const std::size_t start = i;
    while (i < d.size() && IsNameByte(d[i])) ++i;
    if (i == start || i >= d.size() || d[i] != ',') return false;
    ++i;
    if (typeName) {
      typeName = false;
    } else {
      first = false;
    }
  }
  return !typeName && !first;
}

// Number of values: one name per comma, less the type name.
constexpr int CountValues(std::string_view d) {
  int commas = 0;
  for (char c : d) commas += c == ',';
  return commas - 1;
}

template <std::size_t M>
constexpr std::array<std::string_view, M> SplitNames(std::string_view d) {
  std::array<std::string_view, M> names{};
  std::size_t k = 0;
  std::size_t i = 0;
  while (i < d.size() && k < M) {
    while (d[i] == ' ') ++i;
    const std::size_t start = i;
    while (d[i] != ',') ++i;
    names[k++] = d.substr(start, i - start);
    ++i;
  }
  return names;
}

[[noreturn]] void ThrowInvalidEnumValue();
[[noreturn]] void ThrowMissingOrDuplicate();
// The number of an enumeration value written as text; refuses numbers outside 0..count-1.
int32_t ParseEnumNumber(std::string_view text, int count, std::string_view typeName);

}  // namespace detail

// The descriptor of E, found through the EnumDescriptor function that LU_ENUM declares beside E.
template <class E>
inline constexpr std::string_view Descriptor = EnumDescriptor(E{});

template <class E>
inline constexpr int EnumCount = detail::CountValues(Descriptor<E>);

// Entry 0 the type name, entry k + 1 the name of value k.
template <class E>
inline constexpr std::array<std::string_view, EnumCount<E> + 1> NameTable =
    detail::SplitNames<EnumCount<E> + 1>(Descriptor<E>);

// One value of an enumeration with N values; converts to and from the plain enumeration.
template <class E, int N>
class EnumValue {
 public:
  using enum_type = E;
  static constexpr int Count = N;

  constexpr EnumValue() = default;
  constexpr EnumValue(E v) : FValue(v) {}  // NOLINT: implicit on purpose, values are written plain
  constexpr operator E() const { return FValue; }
  constexpr int32_t ToInt() const { return static_cast<int32_t>(FValue); }
  constexpr bool IsValid() const { return ToInt() >= 0 && ToInt() < N; }

  // A number outside 0..N-1 is "Invalid enum value.".
  static EnumValue FromInt(int64_t v) {
    if (v < 0 || v >= N) detail::ThrowInvalidEnumValue();
    return EnumValue(static_cast<E>(v));
  }

 private:
  E FValue{};
};

// A set of values of an enumeration with N values, bit k standing for value k.
template <class E, int N>
class EnumSet {
 public:
  static_assert(N >= 0 && N <= 64, "an enumeration set holds at most 64 values");
  using bits_type = std::conditional_t<(N <= 32), uint32_t, uint64_t>;

  constexpr EnumSet() = default;
  constexpr EnumSet(std::initializer_list<E> values) {
    for (E v : values) Include(v);
  }
  static constexpr EnumSet FromBits(bits_type bits) {
    EnumSet s;
    s.FBits = bits;
    return s;
  }

  constexpr bits_type Bits() const { return FBits; }
  constexpr bool Contains(E v) const { return InRange(v) && ((FBits >> static_cast<int>(v)) & 1u) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  // No bit above the last value.
  constexpr bool IsValid() const {
    // A set that uses every bit of its word has no bits above the last value (and shifting by the
    // word's width is undefined).
    if constexpr (N == std::numeric_limits<bits_type>::digits) {
      return true;
    } else {
      return (FBits >> N) == 0;
    }
  }
  // A value outside the enumeration is "Invalid enum value.".
  EnumSet& Include(E v) {
    if (!InRange(v)) detail::ThrowInvalidEnumValue();
    FBits |= bits_type{1} << static_cast<int>(v);
    return *this;
  }
  EnumSet& Exclude(E v) {
    if (!InRange(v)) detail::ThrowInvalidEnumValue();
    FBits &= ~(bits_type{1} << static_cast<int>(v));
    return *this;
  }
  constexpr bool operator==(const EnumSet&) const = default;

 private:
  static constexpr bool InRange(E v) { return static_cast<int>(v) >= 0 && static_cast<int>(v) < N; }
  bits_type FBits = 0;
};

template <class E>
std::string EnumTypeName() {
  return std::string(NameTable<E>[0]);
}

// The name of a value; a value outside its enumeration is "Invalid enum value.".
template <class E>
requires std::is_enum_v<E> std::string EnumName(E v) {
  const auto i = static_cast<int64_t>(v);
  if (i < 0 || i >= EnumCount<E>) detail::ThrowInvalidEnumValue();
  return std::string(NameTable<E>[static_cast<std::size_t>(i) + 1]);
}

template <class E, int N>
std::string EnumName(EnumValue<E, N> v) {
  return EnumName(static_cast<E>(v));
}

// Parses the value's number (not its name); errors of the number parser pass through, a number outside
// the enumeration is "Failed to parse '<text>' as enum type '<type name>'".
template <class E>
EnumValue<E, EnumCount<E>> EnumFromText(std::string_view text) {
  return static_cast<E>(detail::ParseEnumNumber(text, EnumCount<E>, NameTable<E>[0]));
}

// One element per value of a key with N values, built once from (value, element) pairs that must name
// every value exactly once. The key is an enumeration or, for numbered kinds without one, an integer.
template <class Key, class Element, int N = EnumCount<Key>>
class EnumArray {
 public:
  static_assert(N > 0 && N <= 64, "the check mask holds at most 64 values");
  using mask_type = std::conditional_t<(N <= 32), uint32_t, uint64_t>;

  EnumArray(std::initializer_list<std::pair<Key, Element>> pairs) : FElements(N) { Fill(pairs); }
  // From any range of (value, element) pairs, such as a sorted map; the same checks.
  template <class Range>
  requires(!std::is_same_v<Range, EnumArray>) explicit EnumArray(const Range& pairs) : FElements(N) { Fill(pairs); }

  // A value outside 0..N-1 is "Invalid enum value.".
  const Element& Lookup(Key v) const {
    const auto i = static_cast<int64_t>(v);
    if (i < 0 || i >= N) detail::ThrowInvalidEnumValue();
    return FElements[static_cast<std::size_t>(i)];
  }
  static constexpr int size() { return N; }

 private:
  template <class Range>
  void Fill(const Range& pairs) {
    mask_type mask = 0;
    for (const auto& [key, element] : pairs) {
      const auto i = static_cast<int64_t>(key);
      if (i < 0 || i >= N) detail::ThrowInvalidEnumValue();
      FElements[static_cast<std::size_t>(i)] = element;
      mask |= mask_type{1} << i;
    }
    mask_type all = ~mask_type{0};  // every bit when the table fills its mask (32 or 64 values)
    if constexpr (N < std::numeric_limits<mask_type>::digits) all = (mask_type{1} << N) - 1;
    if (mask != all) detail::ThrowMissingOrDuplicate();
  }

  std::vector<Element> FElements;
};

// The table whose texts are the value names of E.
template <class E>
EnumArray<E, std::string> NamesOf() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return EnumArray<E, std::string>(
        {std::pair<E, std::string>(static_cast<E>(I), std::string(NameTable<E>[I + 1]))...});
  }
  (std::make_index_sequence<EnumCount<E>>{});
}

}  // namespace enums

#define LU_ENUM(Name, ...)                                                                          \
  enum Name##Def : int32_t{__VA_ARGS__};                                                            \
  constexpr std::string_view EnumDescriptor(Name##Def) { return #Name "," #__VA_ARGS__ ","; }       \
  static_assert(::enums::detail::WellFormed(#Name "," #__VA_ARGS__ ","),                            \
                "value names of " #Name " must be plain names separated by a comma and one blank"); \
  using Name = ::enums::EnumValue<Name##Def, ::enums::detail::CountValues(#Name "," #__VA_ARGS__ ",")>;
