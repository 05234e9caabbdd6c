#pragma once

#include "DateUtils.h"
#include "controls/UFilterSingleSelect.h"
#include "controls/UTableItemEndUserState.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

class TFilterDatePicker;

// The one text of a date picker's default or linked value as a date, read with the short date format
// of settings; exactly one text is required (assertion). A text that does not read logs "Warning:
// Default value '<text>' not valid for date picker." and gives 0 (1899-12-30).
TDateTime ParseDatePickerValue(const std::vector<std::string>& texts,
                               const TFormatSettings& settings = StandardFormatSettings);

// The date the end user picked in one date picker. A state that holds none follows the control's
// default value; a reset keeps the last date but no longer holds it.
class TEndUserStateDatePicker
    : public TWithOutput<TEndUserStateDatePicker, TWithBasedOnTableItem<TEndUserStateDatePicker, TTableItemEndUserState,
                                                                        TFilterDatePicker, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    TDateTime Date = 0;
    // The date as eight bytes; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TEndUserStateDatePicker(TTable* table = nullptr);

  void SetSelectionToDefault() override;
  bool IsAtDefault(const TDependencyCallback& deps) override;
  bool HasState() const override { return FHasState; }
  bool IsDefaultValues(const std::vector<std::string>& texts, const TDependencyCallback& deps) override;
  // Each change also tells the control that its selection changed.
  void DeInitialize(std::string_view reason) override;

  // Holds the date; the held date again changes nothing.
  void setEndUserState(TDateTime date);
  // The default value's one date; 0 when it fails; with no or several texts the first value of the
  // filter attribute, or without values the application's present moment.
  TDateTime DefaultState(const TDependencyCallback& deps);
  // The held date, or the default; initializes the item.
  TDateTime Date() { return TypedInitializedOutput()->Date; }

 protected:
  luhash_t CalcInputHash(const std::set<TUID>& dependencies) override;
  void InitializeImpl() override;

 private:
  TDateTime FDate = 0;
  bool FHasState = false;
};

// The date picker's one selected value index: the last available value on the state's day, -1 when
// none is.
class TSelectedValueIndexesDatePicker
    : public TWithOutput<TSelectedValueIndexesDatePicker, TSelectedValueIndexesSingleSelect> {
 public:
  using TWithOutput::TWithOutput;

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
