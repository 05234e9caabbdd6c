#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;

// Layout of a currency amount with its sign; the order is stored in files.
enum TCurrencyFormat : int32_t {
  cfStringMinusVal,
  cfMinusValString,
  cfStringSpaceMinusVal,
  cfMinusValSpaceString,
  cfBracketsStringVal,
  cfMinusStringVal,
  cfStringValMinus,
  cfBracketsValString,
  cfValMinusString,
  cfValStringMinus,
  cfMinusStringSpaceVal,
  cfValSpaceStringMinus,
  cfStringSpaceValMinus,
  cfValMinusSpaceString,
  cfBracketsStringSpaceVal,
  cfBracketsValSpaceString,
};
// The descriptor that lets the enumeration members store the layout with its type description.
constexpr std::string_view EnumDescriptor(TCurrencyFormat) {
  return "TCurrencyFormat,cfStringMinusVal, cfMinusValString, cfStringSpaceMinusVal, cfMinusValSpaceString, "
         "cfBracketsStringVal, cfMinusStringVal, cfStringValMinus, cfBracketsValString, cfValMinusString, "
         "cfValStringMinus, cfMinusStringSpaceVal, cfValSpaceStringMinus, cfStringSpaceValMinus, "
         "cfValMinusSpaceString, cfBracketsStringSpaceVal, cfBracketsValSpaceString,";
}

// How numbers, amounts, dates, times and durations become text and back.
struct TFormatSettings {
  TCurrencyFormat CurrencyFormat = cfMinusValString;
  uint8_t CurrencyDecimals = 2;
  std::string ThousandSeparator;
  std::string FDecimalSeparator = ".";
  std::string DateTimeSeparator = " ";
  // Argument separator of expression texts; neither stored nor hashed.
  std::string ArgSeparator;
  std::string CurrencyString;
  std::string DateFormat;
  std::string TimeFormat;
  // Empty means the default duration text.
  std::string FDurationFormat;
  std::string LocaleString;
  uint8_t DurationElements = 0;

  TFormatSettings() = default;
  TFormatSettings(const TFormatSettings&) = default;
  TFormatSettings& operator=(const TFormatSettings&) = default;
  // Leaves the source's texts empty.
  TFormatSettings(TFormatSettings&& other) noexcept;
  TFormatSettings& operator=(TFormatSettings&& other) noexcept;

  bool operator==(const TFormatSettings&) const = default;

  // An empty separator is a broken invariant.
  std::string& DecimalSeparator();
  const std::string& DecimalSeparator() const;
  std::string DateTimeFormat() const;
  // LocaleString, or "en" when it is empty.
  const std::string& LanguageOrDefault() const;
  std::string& DurationFormat() { return FDurationFormat; }
  const std::string& DurationFormat() const { return FDurationFormat; }

  // Stored as the children of the element; an empty decimal separator is refused
  // in both directions. Defined with the load/save members (back-end library).
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The binary form at the writer's versions, for hashing; ArgSeparator is not part of it.
  void WriteForHash(const TLoadSave& ToFrom, TStream& stream) const;
};

// For reading numbers that old files stored as text; the expression engine uses it too.
extern const TFormatSettings LegacyFormatSettings;
// For every text that must not depend on user choices: stored values, caches, telemetry.
extern const TFormatSettings StandardFormatSettings;
// The format of a new application's display settings and of type detection.
extern const TFormatSettings NewApplicationFormatSettings;

}  // namespace DudizezAzevoz
