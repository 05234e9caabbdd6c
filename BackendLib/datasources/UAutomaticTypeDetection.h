#pragma once

// The automatic detection of a loaded column's value type and of the text formats (separators,
// date and time patterns, locale, currency symbol) under which its values read best.

#include "SysUtils.h"
#include "UEnumerations.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TFormatSettingsManager;
class TMemoryMappedStrings;

// Hashes every field of a format record, as its equality compares them.
struct TFormatSettingsFieldHash {
  size_t operator()(const TFormatSettings& settings) const noexcept;
};

// One count per value type, indexed by the type's number.
using TAttribTypeCounts = std::array<int32_t, TAttribType::Count>;

// One detection over the distinct values of a column: a sample of at most 50 of them is read under
// every candidate format, and each reading that succeeds counts for its type and its format record.
// Detection never fails on data: every read is a try-parse.
class TAutomaticTypeDetection {
 public:
  // exactShortcuts skips reads that cannot succeed (a text without the separators or letters a
  // candidate needs) and stops sampling once no type can reach its share; the outcome is the same
  // either way, and the tests compare both.
  explicit TAutomaticTypeDetection(bool exactShortcuts = true);

  // The column's type, with the manager's detected format choices filled for it.
  TAttribType DetectType(const TMemoryMappedStrings& values, TFormatSettingsManager& manager);
  // Fills the manager's detected format choices for a given type; a type that reads no formats
  // (text, ISO date-time, Boolean) stores the default record's choices.
  void DetectFormat(const TMemoryMappedStrings& values, TFormatSettingsManager& manager, TAttribType type);

  // The tests of one value. Each changes the working record w in place before every read, counts w
  // after every read that succeeds and returns whether any read succeeded.
  bool TestInteger(std::string_view value, TFormatSettings& w);
  bool TestDouble(std::string_view value, TFormatSettings& w);
  // plainPatterns adds the patterns without a date separator ("YYMMDD" and the like).
  bool TestDateTime(std::string_view value, TFormatSettings& w, bool plainPatterns);
  bool TestDate(std::string_view value, TFormatSettings& w, bool plainPatterns);
  bool TestTime(std::string_view value, TFormatSettings& w);
  bool TestPercentage(std::string_view value, TFormatSettings& w);
  bool TestCurrency(std::string_view value, TFormatSettings& w);
  // Neither of these two counts a format.
  static bool TestISODateTime(std::string_view value);
  static bool TestBoolean(std::string_view value);

  // The type with the most counts (ties keep the lower type), or text when it has fewer than 60 %
  // of the samples, counts[atString] being the number of samples.
  static TAttribType ChooseType(const TAttribTypeCounts& counts);
  // The record counted most often, the first counted winning a tie; the default record when none.
  TFormatSettings ChooseFormat() const;
  std::optional<int32_t> FormatCount(const TFormatSettings& record) const;
  // The counted records in the order in which they were first counted.
  std::vector<std::pair<TFormatSettings, int32_t>> FormatCounts() const;
  void Clear();

 private:
  struct TFormatCount {
    int32_t Count = 0;
    int32_t FirstCounted = 0;
  };

  // Counts w and returns true to go on reading; while only the type is decided nothing is counted
  // and false stops the test at its first success.
  bool CountAndContinue(const TFormatSettings& w);

  std::unordered_map<TFormatSettings, TFormatCount, TFormatSettingsFieldHash> FFormatCounts;
  bool FExactShortcuts;
  // While DetectType decides the type; DetectFormat recounts every format from scratch.
  bool FDecidingType = false;
  // Reused for the value that the currency test edits and for date-time formats built on the fly.
  std::string FValueCopy;
  std::string FFormatText;
};

}  // namespace DudizezAzevoz
