#pragma once

// The typed cells of the workbooks laid out as on screen: a value in the number format of its type
// and display settings, in a given colour and weight; and the helpers that place header and footer
// labels over their columns.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TExcelSheet;
class TKivVar;
class TLibXLBook;
struct TDisplaySettings;

// Where a label's values go in a tree workbook, by its name.
enum TRenderposition : int32_t { rpNormal = 0, rpHeader = 1, rpFooter = 2 };

// Black and the grey of footer cells, as ARGB.
inline constexpr uint32_t ExportBlack = 0xFF000000u;
inline constexpr uint32_t ExportGrey = 0xFF7F7F7Fu;

// "header" anywhere in the lower-cased name, else "footer", else a normal label.
TRenderposition RenderPositionOfName(std::string_view name);

// The number format of value with minimum and maximum decimals on the base "#,0" or "0": the base
// alone when the value shows no decimals, else the base, "." and the zeros and hash signs.
std::string DecimalPattern(const std::string& base, double value, int32_t minDecimals, int32_t maxDecimals);

// The value in a cell of its type: texts and special codes as text, numbers, dates, durations,
// currencies and percentages as numbers in the format their type and the display settings ask for.
// An empty text writes no cell. colour is ARGB; its alpha is not used.
void WriteVarCell(const TDisplaySettings& displaySettings, TLibXLBook& book, TExcelSheet& sheet, uint32_t row,
                  uint32_t column, const TKivVar& value, uint32_t colour, bool bold);
void WriteTextCell(const TDisplaySettings& displaySettings, TLibXLBook& book, TExcelSheet& sheet, uint32_t row,
                   uint32_t column, const std::string& text, uint32_t colour, bool bold);

// The column of a header or footer label among columns start onwards, whose label names are given:
// the first whose name without "category" matches the label's name without word (lower-cased,
// trimmed, the first double blank made single; case-insensitive). Else start plus the position of
// the smallest count (the first on ties), never below 0.
int32_t FindCaptionColumn(const std::vector<std::string>& columnLabelNames, const std::string& labelName,
                          const std::string& word, const std::vector<int32_t>& counts, int32_t start);

}  // namespace DudizezAzevoz
