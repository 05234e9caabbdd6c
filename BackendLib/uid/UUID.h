#pragma once

// 128-bit identifiers of persistent objects, their text forms and the seeded generator.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;

// The identifier of every persistent object: a plain value of two unsigned 64-bit halves.
struct TUID {
  uint64_t p1 = 0;
  uint64_t p2 = 0;

  constexpr TUID() = default;
  constexpr TUID(uint64_t first, uint64_t second) : p1(first), p2(second) {}

  // Throws lu::exception "Invalid UID." when second >= 10.
  static TUID CreateFixed(uint64_t first, uint64_t second);
  static constexpr TUID TreeRootId() { return {0, 1}; }
  static constexpr TUID UnconvertedOldId() { return {0, 3}; }
  static constexpr TUID UserTextId() { return {0, 4}; }
  static constexpr TUID TempId() { return {0, 5}; }
  static constexpr TUID BrokenReference() { return {1, 1}; }

  constexpr bool empty() const { return p1 == 0 && p2 == 0; }
  constexpr bool operator==(const TUID&) const = default;
  // p1 first, then p2, both unsigned.
  constexpr auto operator<=>(const TUID&) const = default;

  // "-1" .. "-9" for (0, 1..9); otherwise 32 upper-case hexadecimal digits, p1 first.
  std::string ToString() const;
  // Reads either text form, hexadecimal digits in either case. Throws lu::parse_error:
  // "Invalid UID." for another length or form, "invalid hex" for a bad digit, and the
  // integer conversion's message for "-" followed by a non-digit.
  static TUID FromString(std::string_view text);
  // The same without throwing: false, and out unchanged, for every text FromString refuses.
  static bool TryFromString(std::string_view text, TUID& out);

  // A new random version-4 identifier. Throws lu::exception before the generator is seeded.
  static TUID CreateUnique();
  // MD5 of the 16-byte forms of a and b (each half least significant byte first).
  static TUID Combine(const TUID& a, const TUID& b);
  // Stable identifier derived from a base identifier and a name.
  static TUID CreateFromName(const TUID& base, std::string_view name);
  // Stable identifier derived from a text and a 128-bit value (first, second): the MD5 of the value's
  // 16 bytes and those of (djb2 of the text cut to 31 bits, plus 1000; 0), as Combine takes them.
  static TUID CreateFromNameAndHash(std::string_view name, uint64_t first, uint64_t second);

  // The identifier as the node's text value, in the direction of the context; loading an XML file
  // from before stable identifiers gives a new unique one. Defined with the member routines of the
  // document tree (storage/document/UXMLRoutines.cpp), which lies above this folder.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The same, with the empty identifier for such old files.
  void tofromXMLOrNull(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
};

// 1 to 16 hexadecimal digits (either case). Throws lu::parse_error "invalid hex for uint64_t"
// for another length and "invalid hex" for another character.
uint64_t HexToUInt64(std::string_view text);

// "0" for 0; digit groups with the separator when it is not empty and value >= 1000.
std::string UIntToStrOptSep(uint64_t value, std::string_view separator);

// Seeds the identifier generator from the operating system's random source and logs the seed
// as a replayable ".InitializeUUIDSeed" request line. A failing random source throws
// std::system_error and leaves the generator unseeded.
void InitializeUUIDSeed();
// Seeds the generator from a Base64 text of 2560 bytes; another size throws lu::exception
// "invalid seed size." and keeps the previous state.
void SetUUIDSeed(std::string seed);
// The built-in seed of "-fixed-uids": a run with it creates the same identifiers every time.
const std::string& FixedUUIDSeed();

// Base of objects that carry an identifier.
struct TMixinUID {
  TUID FUID;
  // Asserts that the identifier is set.
  TUID UID() const;
};

}  // namespace DudizezAzevoz

// Hashed containers: p1 XOR p2, without further mixing.
template <>
struct std::hash<DudizezAzevoz::TUID> {
  size_t operator()(const DudizezAzevoz::TUID& uid) const noexcept { return static_cast<size_t>(uid.p1 ^ uid.p2); }
};
