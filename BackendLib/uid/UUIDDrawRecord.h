#pragma once

// A record of the identifiers the generator hands out, for results kept in place of a computation.

#include "uid/UUID.h"

#include <vector>

namespace DudizezAzevoz {

// Collects, in order, the identifiers that TUID::CreateUnique hands out on this thread while it lives:
// a result kept in place of a computation can then draw as many again from the generator and take the
// ones at the places where the computation took its own. An enclosing record collects them too.
class TUIDDrawRecord {
 public:
  TUIDDrawRecord();
  ~TUIDDrawRecord();
  TUIDDrawRecord(const TUIDDrawRecord&) = delete;
  TUIDDrawRecord& operator=(const TUIDDrawRecord&) = delete;

  const std::vector<TUID>& Drawn() const { return FDrawn; }

  // While one lives, this thread's draws go to no record.
  class TPause {
   public:
    TPause();
    ~TPause();
    TPause(const TPause&) = delete;
    TPause& operator=(const TPause&) = delete;

   private:
    TUIDDrawRecord* FPaused;
  };

  // Called by the generator for each identifier it hands out.
  static void Note(const TUID& uid);

 private:
  std::vector<TUID> FDrawn;
  TUIDDrawRecord* FOuter;
};

}  // namespace DudizezAzevoz
