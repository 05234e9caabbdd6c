#pragma once

#include "UDateTime.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <optional>
#include <set>
#include <string>

namespace DudizezAzevoz {

// The moment an open application treats as "now": computations that need the date or time read it
// here instead of the clock, so that their results stay valid until the application sets another one.
class TTableItemOverrideDateTime : public TWithOutput<TTableItemOverrideDateTime, TTableItemDummy> {
 public:
  using TInput = TDateTime;
  struct TOutput : TOutputBase {
    TDateTime Moment = 0.0;
    // The 8 bytes of the double.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // A moment equal to the stored one changes nothing (a NaN on either side is never equal); any other
  // de-initializes the item and everything that read it.
  void setInput(TDateTime moment);
  const std::optional<TInput>& Input() const { return FInput; }

 protected:
  // Initializing before any moment was set is a broken invariant.
  void InitializeImpl() override;
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;

 private:
  std::optional<TInput> FInput;
};

}  // namespace DudizezAzevoz
