#pragma once

// What a bug report may carry of the user's application and data.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

// One level of a bug report's data sensitivity: the report sends the key and shows the label.
struct TDataSensitivityLevel {
  std::string_view Key;
  std::string_view Label;
};

// From the least to the most the report may hold, in the order the user is offered them.
inline constexpr std::array<TDataSensitivityLevel, 5> DataSensitivityLevels = {{
    {"metadata", "Metadata"},
    {"application", "Application file only"},
    {"applicationAndScreenshot", "Application+screenshot"},
    {"unsensitiveData", "Data is anonymized or unsensitive"},
    {"sensitiveData", "Sensitive information"},
}};

enum TBugReportStage : uint8_t { brsApplication = 0, brsScreenshot = 1, brsData = 2 };

// Bit n for the stage of value n.
struct TBugReportStages {
  uint8_t Bits = 0;
  bool Contains(TBugReportStage stage) const { return (Bits >> stage) & 1U; }
  void Include(TBugReportStage stage) { Bits = static_cast<uint8_t>(Bits | (1U << stage)); }
};

// The label of a key; lu::exception "Invalid data sensitivity" for any other.
std::string DataSensitivityText(std::string_view key);
// What a report of that sensitivity holds; the same exception for an unknown key.
TBugReportStages BugReportStagesOf(std::string_view key);

}  // namespace DudizezAzevoz
