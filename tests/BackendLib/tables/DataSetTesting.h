#pragma once

// Data sets of the table tests: built from columns of texts, read back as texts, and the log
// lines that an operation collects.

#include "CapturedStderr.h"
#include "UStreams.h"
#include "log/ULogging.h"
#include "service/UProgressIndicator.h"
#include "tables/UVisualizationDataSet.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lu_test {

using TColumnTexts = std::pair<std::string, std::vector<std::string>>;

// A data set of these columns; the record count is that of the longest column.
inline std::unique_ptr<DudizezAzevoz::TVisualizationDataSet> MakeDataSet(const std::vector<TColumnTexts>& columns) {
  auto ds = std::make_unique<DudizezAzevoz::TVisualizationDataSet>();
  for (const auto& [name, texts] : columns) {
    ds->AddColumn(name)->Values.SetValues(texts);
    ds->FRecordCount = std::max(ds->FRecordCount, static_cast<int32_t>(texts.size()));
  }
  return ds;
}

// The texts of every record of a column, up to the data set's record count.
inline std::vector<std::string> TextsOf(const DudizezAzevoz::TVisualizationDataSet& ds, size_t column) {
  std::vector<std::string> texts;
  for (int32_t r = 0; r < ds.FRecordCount; ++r) texts.emplace_back(ds.FColumns.at(column)->Values.ValueString(r));
  return texts;
}

inline std::vector<std::string> NamesOf(const DudizezAzevoz::TVisualizationDataSet& ds) {
  std::vector<std::string> names;
  for (const auto& column : ds.FColumns) names.push_back(column->Name);
  return names;
}

// The same names and texts in the same order.
inline void ExpectSameData(const DudizezAzevoz::TVisualizationDataSet& actual,
                           const DudizezAzevoz::TVisualizationDataSet& expected) {
  EXPECT_EQ(actual.FRecordCount, expected.FRecordCount);
  ASSERT_EQ(NamesOf(actual), NamesOf(expected));
  for (size_t c = 0; c < expected.FColumns.size(); ++c) {
    SCOPED_TRACE(expected.FColumns[c]->Name);
    EXPECT_EQ(TextsOf(actual, c), TextsOf(expected, c));
  }
}

// The warning and error lines logged while f runs; their copies on standard error are swallowed.
template <typename F>
std::vector<std::string> LoggedWhile(F&& f) {
  DudizezAzevoz::TakeCollectedLogMessages();
  lu_test::CapturedStderr(f);
  return DudizezAzevoz::TakeCollectedLogMessages();
}

// A stream over the given bytes that notes, at every read and write, the innermost progress
// entry opened since it was made: its message, " of " and its maximum, or "" while none is open.
// Runs of the same note count once.
class TProgressNotingStream : public DudizezAzevoz::TStream {
 public:
  explicit TProgressNotingStream(std::string bytes = {}) : FData(std::move(bytes)) {}
  int64_t Read(void* buffer, uint64_t count) override {
    Note();
    return FData.Read(buffer, count);
  }
  int64_t Write(const void* buffer, uint64_t count) override {
    Note();
    return FData.Write(buffer, count);
  }
  int64_t Seek(int64_t offset, DudizezAzevoz::TSeekOrigin origin) override { return FData.Seek(offset, origin); }

  std::vector<std::string> Notes;

 private:
  void Note() {
    DudizezAzevoz::TProgressManager& manager = DudizezAzevoz::ProgressManager();
    const auto lock = manager.Lock();
    std::string note;
    if (manager.ProgressStack.size() > FOpenBefore) {
      const DudizezAzevoz::TProgressEntry& entry = manager.ProgressStack.back();
      note = entry.Message + " of " + std::to_string(entry.Maximum);
    }
    if (Notes.empty() || Notes.back() != note) Notes.push_back(std::move(note));
  }

  DudizezAzevoz::TStringStream FData;
  size_t FOpenBefore = DudizezAzevoz::ProgressManager().ProgressStack.size();
};

}  // namespace lu_test
