// A data set written out as JSON rows or delimited text.

#include "UStreams.h"
#include "UTextHelpers.h"
#include "json/UJSONBuilder.h"
#include "tables/UVisualizationDataSet.h"
#include "tables/UVisualizationDataSetHooks.h"

#include <algorithm>

namespace DudizezAzevoz {

void TCsvFieldQuoter::Append(std::string& line, std::string_view field) const {
  // One pass over the field: a search for a set of characters would look each one up in the set.
  const auto special = [this](char c) { return c == Delimiter || c == '"' || c == '\r' || c == '\n'; };
  const bool formula = GuardFormulas && StartsLikeFormula(field);
  if (!QuoteAll && std::none_of(field.begin(), field.end(), special)) {
    if (formula) line += '\'';
    line += field;
    return;
  }
  line += '"';
  if (formula) line += '\'';
  for (const char c : field) {
    if (c == '"') line += '"';
    line += c;
  }
  line += '"';
}

void TVisualizationDataSet::ExportCsv(TStream& stream, char delimiter, bool quoteAll, bool byteOrderMark,
                                     bool guardFormulas) {
  if (byteOrderMark) stream.WriteBuffer("\xEF\xBB\xBF", 3);
  if (FColumns.empty()) return;
  const TCsvFieldQuoter quoter{delimiter, quoteAll, guardFormulas};
  std::string line;
  for (size_t c = 0; c < FColumns.size(); ++c) {
    if (c > 0) line += delimiter;
    quoter.Append(line, FColumns[c]->Name);
  }
  line += "\r\n";
  stream.WriteBuffer(line.data(), line.size());
  TDataSetProgress progress("Saving Attributes", FRecordCount);
  // Lines are gathered into blocks: a write per line costs more than the line.
  constexpr size_t BlockSize = 1 << 20;
  line.clear();
  for (int32_t r = 0; r < FRecordCount; ++r) {
    for (size_t c = 0; c < FColumns.size(); ++c) {
      if (c > 0) line += delimiter;
      quoter.Append(line, FColumns[c]->Values.ValueString(r));
    }
    line += "\r\n";
    if (line.size() >= BlockSize) {
      stream.WriteBuffer(line.data(), line.size());
      line.clear();
    }
    progress.SetPosition(r);
  }
  stream.WriteBuffer(line.data(), line.size());
}

void TVisualizationDataSet::ExportJson(TStream& stream) {
  stream.WriteBuffer("[", 1);
  for (int32_t r = 0; r < FRecordCount; ++r) {
    if (r > 0) stream.WriteBuffer(",", 1);
    TJSONObject row;
    for (const auto& column : FColumns) row.Add(column->Name, column->Values.ValueString(r));
    const std::string text = row.GetJSON() + "\n";
    stream.WriteBuffer(text.data(), text.size());
  }
  stream.WriteBuffer("]", 1);
}

}  // namespace DudizezAzevoz
