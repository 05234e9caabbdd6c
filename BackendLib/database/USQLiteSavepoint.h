#pragma once

// A savepoint inside a running transaction: the statements of one change either all stay (Release)
// or, when the change ends without Release, none do, while the transaction's earlier work stays.

#include <string>

namespace DudizezAzevoz {

class TSQLiteTransaction;

class TSQLiteSavepoint {
 public:
  // name is the savepoint's SQL name, a constant of the caller; change names the change in the log
  // line of a rollback that fails.
  TSQLiteSavepoint(TSQLiteTransaction& transaction, const char* name, std::string change);
  TSQLiteSavepoint(const TSQLiteSavepoint&) = delete;
  TSQLiteSavepoint& operator=(const TSQLiteSavepoint&) = delete;
  // Rolls back to the savepoint unless released; a rollback that fails is logged, never thrown, so
  // that the error that ended the change is the one that goes on.
  ~TSQLiteSavepoint();
  void Release();

 private:
  TSQLiteTransaction& FTransaction;
  std::string FName;
  std::string FChange;
  bool FReleased = false;
};

}  // namespace DudizezAzevoz
