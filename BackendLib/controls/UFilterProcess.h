#pragma once

#include "controls/UFilterShowMultiple.h"
#include "model/UValueSelection.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UProcessFilterState.h"
#include "processmining/settings/UProcessGraphSettings.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TEndUserStateProcess;
class TSelectedValueIndexesProcess;

// A filter on the cases of an event log: its own attribute is the case attribute, its values are the
// activities, and the end user picks a condition on a case's activity sequence (goes through any or
// all of a set, one activity directly or indirectly followed by another, starts or ends with one,
// optionally inverted). The graph settings name the event log's activity and timestamp.
class TFilterProcess : public TFilterShowMultiple {
 public:
  explicit TFilterProcess(TTable* table = nullptr);

  // Only the activity and timestamp references are stored; the rest keeps its defaults unless the
  // filter was made or assigned from complete settings.
  TProcessGraphSettings FGraphSettings;
  // Whether the activity slider of the settings applies when the event log is mined.
  TPGraphSliderTypes FSliderType = pgstDetail;

  // Never restored from the attribute cache: loading is always a cache miss.
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  void Assign(const TTableItem& source, bool copyUID) override;
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // The activity attribute the graph settings name.
  TTableItem* GetFilterAttribute(const TDependencyCallback& deps) const override;
  // Not supported: a broken invariant.
  void SetSelectedValue(const std::string& text) override;
  // The list form over the current state; the format settings are not used.
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  bool HasAnySelectedValue(const TDependencyCallback& deps) const override;
  // No activities; a filter the end user did not make from a selection also goes back to the
  // default type, not inverted.
  void SetSelectionToDefault() override;
  // The list form, every activity in the given format settings.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  std::vector<std::string> GetSelectedValueDisplayTexts(const TDependencyCallback& deps) override;
  TUserFilterSettings GetUserFilterSettings() const override;
  // The viewer's JSON request: "selectedindex" with "filterTypeChange", "activity1" or "activity2",
  // "reset", "not" or "activitylist". A request that fails leaves the state as it was.
  void SetFilterValue(const std::string& value) override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  void RevalidateEndUserState() override;
  TTableItem* GetEndUserState(const TDependencyCallback& deps) override;
  TTableItemSelectedValueIndexes* GetSelectedValueIndexes(const TDependencyCallback& deps) const override;
  // The engines read the selected activities as values, not the list form of the condition.
  IValueSelection* AsValueSelection() override { return &FActivitySelection; }
  // Answers for the cases, the values of the filter's own attribute (FindFilterAttribute).
  bool IsValueIndexSelected(TValueIndex v) const override;

  // The graph settings as the filter mines with them: the case attribute is the filter's own, the
  // table is the filter's, selections of the graph are off. Updated in place.
  const TProcessGraphSettings& GraphSettingsForFilter();

  // Each reads the current state, changes one field and stores it.
  void SetInverse(bool inverse);
  void SetActivity1(const std::string& text);
  void SetActivity2(const std::string& text);
  void SetActivity2ByValueIndex(TValueIndex valueIndex);
  void AddActivityByValueIndex(TValueIndex valueIndex);
  void RemoveActivityByValueIndex(TValueIndex valueIndex);

  // An activity text from the standard format into the given one; "<NoSelection>" and texts that
  // cannot be converted stay as they are (the latter logged).
  std::string ReformatValue(const std::string& text, const TTableItem* activity, const TFormatSettings& settings) const;

  TEndUserStateProcess* EndUserState(const TDependencyCallback& deps) const;
  TSelectedValueIndexesProcess* SelectedValueIndexes(const TDependencyCallback& deps) const;
  // The state the end user sees: the end-user state's initialized output.
  TProcessFilterState CurrentState() const;
  // The companions call it when they are de-initialized.
  void NoteSelectionChanged() { SelectionChanged(); }

 protected:
  void InitializeImpl() override;

 private:
  // The seam the engines read: the activities the filter selects, as values of the activity attribute.
  class TActivitySelection : public IValueSelection {
   public:
    explicit TActivitySelection(TFilterProcess& filter) : FFilter(filter) {}
    std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                   const TDependencyCallback& callback) const override;
    uint64_t SelectionGeneration() const override { return FFilter.SelectionGeneration(); }
    bool HasActiveSelection() const override { return FFilter.HasActiveSelection(); }
    TTableItem* FindFilterAttribute() const override { return FFilter.FindFilterAttribute(); }
    bool IsValueIndexSelected(TValueIndex v) const override { return FFilter.IsValueIndexSelected(v); }

   private:
    TFilterProcess& FFilter;
  };

  void StoreState(const TProcessFilterState& state);
  // The activity attribute when it lies in the filter's table (or is a broken reference).
  TTableItem* ActivityAttributeInTable() const;

  TActivitySelection FActivitySelection{*this};
  mutable TCachedItemPointer<TEndUserStateProcess> FEndUserState;
  mutable TCachedItemPointer<TSelectedValueIndexesProcess> FSelectedValueIndexes;
};

}  // namespace DudizezAzevoz
