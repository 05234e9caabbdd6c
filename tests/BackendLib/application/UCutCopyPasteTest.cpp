/*
 * Runs HandleCutCopyPaste over a table of task names and checks the error or the empty answer for
 * each, and that no updates are left behind.
 */
#include "application/UApplication.h"

#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz;

// Until the copy buffer exists its own tasks refuse, and every other task goes back to the list
// handler untouched.
TEST(CutCopyPaste, OwnTasksRefuseAndOthersAreLeftToTheListHandler) {
  // A null error marks a task that is handed back. Copy, copyall, past and the empty name show
  // that a task must match exactly, including case.
  const struct {
    const char* task;
    const char* error;
  } rows[] = {
      {"copy", "The task copy is not available yet."},
      {"paste", "The task paste is not available yet."},
      {"pastespecial", "The task pastespecial is not available yet."},
      {"pasteall", "The task pasteall is not available yet."},
      {"cut", "obsolete request task"},
      {"rename", nullptr},
      {"Copy", nullptr},
      {"copyall", nullptr},
      {"past", nullptr},
      {"Paste", nullptr},
      {"", nullptr},
  };
  TApplication app(nullptr);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.task);
    const TRequestParameters params{{"task", row.task}, {"copypaste", row.task}};
    TRequestUpdateSet updates;
    if (row.error) {
      EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { app.HandleCutCopyPaste(params, updates); }), row.error);
    } else {
      EXPECT_EQ(app.HandleCutCopyPaste(params, updates), "");
    }
    // Checked for both outcomes, so a task that throws must not have added updates first.
    EXPECT_TRUE(updates.Empty());
  }
}

}  // namespace
