#pragma once

// What a bug report may carry of the user's application and data.

#include <array>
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

}  // namespace DudizezAzevoz
