/*
 * Brackets one change between SAVEPOINT and RELEASE on a transaction held by reference, which must
 * therefore outlive the object.
 */
#include "database/USQLiteSavepoint.h"

#include "UAssert.h"
#include "database/USQLiteDatabase.h"
#include "log/ULogging.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <utility>

namespace DudizezAzevoz {

TSQLiteSavepoint::TSQLiteSavepoint(TSQLiteTransaction& transaction, const char* name, std::string change)
    : FTransaction(transaction), FName(name), FChange(std::move(change)) {
  // The name goes into the statement as it is.
  LU_ASSERT_MSG(!FName.empty() && std::all_of(FName.begin(), FName.end(),
                                              [](unsigned char c) { return std::isalnum(c) || c == '_'; }),
                "savepoint names are identifiers");
  FTransaction.Query(SqlQueryText::FromText("SAVEPOINT " + FName));
}

TSQLiteSavepoint::~TSQLiteSavepoint() {
  if (FReleased) return;
  try {
    // ROLLBACK TO undoes the statements but leaves the savepoint itself on SQLite's stack; the
    // RELEASE after it is what removes it.
    FTransaction.Query(SqlQueryText::FromText("ROLLBACK TO " + FName));
    FTransaction.Query(SqlQueryText::FromText("RELEASE " + FName));
  } catch (const std::exception& e) {
    Log("Error: " + FChange + " not rolled back: " + e.what());
  }
}

void TSQLiteSavepoint::Release() {
  FTransaction.Query(SqlQueryText::FromText("RELEASE " + FName));
  // Reached only when RELEASE did not throw; otherwise the destructor still rolls the change back.
  FReleased = true;
}

}  // namespace DudizezAzevoz
