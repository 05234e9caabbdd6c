/*
 * Checks the lookup of a task name in a table of rows, where a plain name must match exactly and a
 * name ending in a star matches any task that begins with the part before the star.
 */
#include "service/UTaskTable.h"

#include <gtest/gtest.h>

#include <string>

namespace DudizezAzevoz {
namespace {

struct TRow {
  const char* Name;
  int Value;
};

// No row has the value 0, which stands for a missing row below.
constexpr TRow Rows[] = {{"getAllList", 1}, {"delete", 2}, {"Drag*", 3}};

TEST(TaskTable, FindsTheRowOfATaskExactlyOrByItsPrefix) {
  const struct {
    const char* Case;
    std::string Task;
    int Value;  // 0: no row
  } cases[] = {
      {"an exact name", "delete", 2},      {"another letter case", "Delete", 0},
      {"a longer name", "deleteAll", 0},   {"a task the prefix row answers", "DragBefore", 3},
      {"the prefix alone", "Drag", 3},     {"the row's own name with its star", "Drag*", 3},
      {"a prefix of a name", "getAll", 0}, {"an empty task", "", 0},
  };
  for (const auto& c : cases) {
    const TRow* row = FindTaskRow(Rows, c.Task);
    EXPECT_EQ(row ? row->Value : 0, c.Value) << c.Case;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
