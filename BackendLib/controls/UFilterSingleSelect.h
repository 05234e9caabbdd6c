#pragma once

#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {

// The base of the controls that select exactly one value of their filter attribute: the combo box
// and the date picker.
class TFilterSingleSelect : public TFilterShowMultiple {
 public:
  explicit TFilterSingleSelect(TTable* table);

  // Comparison flags kept from old documents: a control with one of them set filters the values at or
  // below (at or above) the selected one instead of the selected one only.
  bool FSmallerEqual = false;
  bool FBiggerEqual = false;

  // The show-multiple form; documents older than major version 55 also carry both flags (true when
  // missing). Nothing writes them.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  // Both flags set: unchanged. Otherwise, with an attribute reference, the comparisons the flags ask for
  // (empty with neither).
  void SetFilterExpressionToDefault() override;
  // Exactly one text: GetSelectedValueText under the settings.
  std::vector<std::string> GetSelectedValueTexts(const TFormatSettings& settings,
                                                 const TDependencyCallback& deps) const override;
  // The texts of linked filters and defaults: the first one selects; an empty list changes nothing.
  void SetSelectedValues(const std::vector<std::string>& texts, const TFormatSettings& settings) override;
  // A text in the standard format settings.
  void SetSelectedValue(const std::string& text) override { SetSelectedValue(text, StandardFormatSettings); }
  // Selects the value the text, written under the settings, stands for.
  virtual void SetSelectedValue(const std::string& text, const TFormatSettings& settings) = 0;
  // The selected value as a text under the settings.
  virtual std::string GetSelectedValueText(const TFormatSettings& settings, const TDependencyCallback& deps) const = 0;

  // Called by the companions whenever they change, so readers of the selection see a new generation.
  void CompanionChanged() { SelectionChanged(); }
};

// The base of the selected-value-indexes companions of the single-select kinds: the one selected value
// index of the filter attribute, -1 when none is.
class TSelectedValueIndexesSingleSelect : public TSelectedValueIndexesShowMultiple {
 public:
  class TOutput : public TSelectedValueIndexesShowMultiple::TOutput {
   public:
    TValueIndex FSelectedValueIndex = -1;
    bool FHasFilterAttribute = false;
    // Records per value index of the filter attribute, at value index + 4; empty without one.
    TMemoryMappedFileArray<int32_t> FValueFrequencies;

    TValueIndex SingleSelectedValueIndex() const override { return FSelectedValueIndex; }

    bool IsSelected(TValueIndex valueIndex) const override {
      return FSelectedValueIndex != -1 && valueIndex == FSelectedValueIndex;
    }
    // The selected one when there is one; with nothing selected every value that occurs in the
    // records (every value at all without a filter attribute).
    virtual bool IsValueIndexSelected(TValueIndex valueIndex) const;
    // The index as int32, the flag as one byte, then the frequencies; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  using TSelectedValueIndexesShowMultiple::TSelectedValueIndexesShowMultiple;

  // The selected value index, the item initialized when needed.
  TValueIndex SelectedValueIndex();
  // Each change also tells the control that its selection changed.
  void DeInitialize(std::string_view reason) override;
  // The based-on control ("based-on table item not found or of wrong type" when it is missing or no
  // control), which must be a single-select filter ("Object is nullptr" otherwise).
  TTableItemControl* SingleSelectControl(const TDependencyCallback& deps);

 protected:
  // Starts a computation: a new output without selection that records whether the control has a filter
  // attribute and copies that attribute's record counts per value (both dependencies of deps).
  TOutput& InitializeSingleSelect(const TDependencyCallback& deps);
};

}  // namespace DudizezAzevoz
