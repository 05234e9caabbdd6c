/*
 * Turns dynamically typed values into workbook cells, choosing for each the cell kind and number
 * format that suit its type and the display settings. WriteVarCell fills a format record with
 * colour and boldness, a number format is added for numeric values, and the book supplies the
 * matching format for the write. Plain text takes the same route, wrapped as a value. Two separate
 * lookups work on names: one reads a render position out of a name, the other finds the column
 * that a caption belongs to.
 */
#include "export/UExportCells.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UTextHelpers.h"
#include "export/UExcel.h"
#include "export/ULibXL.h"
#include "model/UDisplaySettings.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// Only A to Z change; the bytes of non-ASCII letters stay as they are, so UTF-8 text remains
// valid.
std::string AsciiLower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower;
}

// Lower-cased, without the first occurrence of word, trimmed, the first double blank made single.
std::string NormalisedLabelName(const std::string& name, const std::string& word) {
  std::string text = AsciiLower(name);
  // The word must be given in lower case, as the text is by now. Removing "category" from "Sales
  // Category 2024" leaves two blanks in the middle, which the last step joins: "sales 2024".
  if (const size_t at = text.find(word); at != std::string::npos) text.erase(at, word.size());
  text = Trim(text);
  if (const size_t at = text.find("  "); at != std::string::npos) text.erase(at, 1);
  return text;
}

// Control characters but tab become blanks: a cell shows them as boxes, and line feeds break the rows.
std::string CellText(std::string text) {
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 32 && c != '\t') c = ' ';
  return text;
}

// The record is taken by value, so setting the number format does not touch the caller's copy.
void WriteNumberCell(TLibXLBook& book, TExcelSheet& sheet, uint32_t row, uint32_t column, double value,
                     TLibXLFormatRec rec, int32_t numFormat) {
  rec.NumFormat = static_cast<uint32_t>(numFormat);
  sheet.WriteNumber(row, column, value, book.GetFormat(rec));
}

}  // namespace

// Matches anywhere in the name and in any ASCII case. A name with both words is a header, because
// that is tested first.
TRenderposition RenderPositionOfName(std::string_view name) {
  const std::string lower = AsciiLower(name);
  if (lower.find("header") != std::string::npos) return rpHeader;
  if (lower.find("footer") != std::string::npos) return rpFooter;
  return rpNormal;
}

// Adds decimals to the pattern only when the value, written within the same limits, shows a
// decimal point; a bare "0.##" would make Excel show a whole number as "3.". With limits 1 and 3
// the base "#,0" becomes "#,0.0##". A negative minimum counts as 0 and a maximum below the minimum
// is raised to it, so neither repeat count can be negative.
std::string DecimalPattern(const std::string& base, double value, int32_t minDecimals, int32_t maxDecimals) {
  const int32_t m = std::max(minDecimals, 0);
  const int32_t M = std::max(maxDecimals, m);
  if (FloatToStrSep(value, m, M, ".", "").find('.') == std::string::npos) return base;
  return base + "." + std::string(static_cast<size_t>(m), '0') + std::string(static_cast<size_t>(M - m), '#');
}

void WriteVarCell(const TDisplaySettings& displaySettings, TLibXLBook& book, TExcelSheet& sheet, uint32_t row,
                  uint32_t column, const TKivVar& value, uint32_t colour, bool bold) {
  TLibXLFormatRec rec;
  rec.Bold = bold;
  rec.Color = colour & 0xFFFFFFu;
  // A negative code is checked before the type, so such a value is written as its display text
  // whatever type it has.
  if (value.Code < 0) {
    sheet.WriteString(row, column, CellText(value.ToText(displaySettings)), book.GetFormat(rec));
    return;
  }
  const std::string base = displaySettings.Format.ThousandSeparator.empty() ? "0" : "#,0";
  switch (value.Type) {
    case varBool:
      sheet.WriteString(row, column,
                        value.AsBoolean(nullptr) ? displaySettings.TrueStr : displaySettings.FalseStr,
                        book.GetFormat(rec));
      return;
    case varString: {
      const std::string& text = value.AsString(nullptr);
      // Nothing is written for an empty text, so the cell gets no colour or boldness either.
      if (text.empty()) return;
      sheet.WriteString(row, column, CellText(text), book.GetFormat(rec));
      return;
    }
    case varDouble: {
      const double v = value.AsDouble(nullptr);
      WriteNumberCell(book, sheet, row, column, v, rec,
                      book.GetCustomNumFormat(
                          DecimalPattern(base, v, displaySettings.MinDecimals, displaySettings.MaxDecimals)));
      return;
    }
    case varInt:
      WriteNumberCell(book, sheet, row, column, static_cast<double>(value.AsInteger(nullptr)), rec,
                      book.GetCustomNumFormat(base));
      return;
    case varDate:
      WriteNumberCell(book, sheet, row, column, value.AsDouble(nullptr), rec, ExcelNumFormatDate);
      return;
    case varDateTime:
      WriteNumberCell(book, sheet, row, column, value.AsDouble(nullptr), rec, book.DateTimeFormat());
      return;
    // Durations count in days. Between -1 and 0 the sign is dropped and left to the number format:
    // -0.25 is stored as 0.25. From 0 up to but not including 1 the time format serves, so 0.5
    // shows as 12:00:00; one day or more in either direction uses the days format.
    case varDuration: {
      const double days = value.AsDouble(nullptr);
      if (days > -1 && days < 0)
        WriteNumberCell(book, sheet, row, column, -days, rec, book.NegativeTimeFormat());
      else if (days >= 0 && days < 1)
        WriteNumberCell(book, sheet, row, column, days, rec, ExcelNumFormatTime);
      else
        WriteNumberCell(book, sheet, row, column, days, rec, book.DaysFormat());
      return;
    }
    case varTime:
      WriteNumberCell(book, sheet, row, column, value.AsDouble(nullptr), rec, ExcelNumFormatTime);
      return;
    // Both limits are the currency's decimals, so the pattern has only fixed zeros and no optional
    // places. The quotes make Excel take the letters of the currency text literally.
    case varCurrency: {
      const double v = value.AsDouble(nullptr);
      const int32_t decimals = displaySettings.Format.CurrencyDecimals;
      WriteNumberCell(book, sheet, row, column, v, rec,
                      book.GetCustomNumFormat("\"" + displaySettings.Format.CurrencyString + "\" " +
                                              DecimalPattern(base, v, decimals, decimals)));
      return;
    }
    // The quoted sign is plain text to Excel. Unquoted, it would multiply by 100, and 12.5 would
    // show as 1250% instead of 12.5%.
    case varPercentage: {
      const double v = value.AsDouble(nullptr);
      WriteNumberCell(book, sheet, row, column, v, rec,
                      book.GetCustomNumFormat(
                          DecimalPattern(base, v, displaySettings.MinDecimals, displaySettings.MaxDecimals) +
                          "\"%\""));
      return;
    }
    default:
      sheet.WriteString(row, column, CellText(Trim(value.ToText(displaySettings))), book.GetFormat(rec));
      return;
  }
}

// The temporary value lives until the call returns, which is long enough for WriteVarCell to use
// it by reference.
void WriteTextCell(const TDisplaySettings& displaySettings, TLibXLBook& book, TExcelSheet& sheet, uint32_t row,
                   uint32_t column, const std::string& text, uint32_t colour, bool bold) {
  WriteVarCell(displaySettings, book, sheet, row, column, *NewStringVar(text), colour, bold);
}

// Looks from start on for a column label that equals the caption once both are normalised: word is
// taken out of the caption, "category" out of the labels.
int32_t FindCaptionColumn(const std::vector<std::string>& columnLabelNames, const std::string& labelName,
                          const std::string& word, const std::vector<int32_t>& counts, int32_t start) {
  const std::string wanted = NormalisedLabelName(labelName, word);
  for (size_t k = static_cast<size_t>(std::max(start, 0)); k < columnLabelNames.size(); ++k)
    if (CompareText(NormalisedLabelName(columnLabelNames[k], "category"), wanted) == 0) return static_cast<int32_t>(k);
  // Without a match, the position of the smallest count is added to start, the first one on a tie:
  // counts 5, 2, 2 with start 3 give 4. Empty counts add 0, and a negative result becomes 0.
  const auto smallest = std::min_element(counts.begin(), counts.end());
  const int32_t offset = smallest == counts.end() ? 0 : static_cast<int32_t>(smallest - counts.begin());
  return std::max(start + offset, 0);
}

}  // namespace DudizezAzevoz
