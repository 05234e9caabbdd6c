#pragma once

#include "controls/UFilterGrayValues.h"
#include "controls/UTableItemSelectedValueIndexes.h"
#include "model/UExpressionString.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAvailableValuesShowMultiple;
class TFilterShowMultiple;

// The values a show-multiple control may offer, kept as its companion "AvailableValuesShowMultiple":
// the shown value indexes of its filter attribute (then -2 and -3 when they occur), or 0 ... n-1 of its
// values expression.
class TAvailableValuesShowMultiple
    : public TWithOutput<
          TAvailableValuesShowMultiple,
          TWithBasedOnTableItem<TAvailableValuesShowMultiple, TTableItemDummy, TFilterShowMultiple, TControlRef>> {
 public:
  class TOutput : public TOutputBase {
   public:
    TMemoryMappedFileArray<int32_t> ValueIndexes;
    // The array's own stream form; also the output hash.
    void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  };

  explicit TAvailableValuesShowMultiple(TTable* table = nullptr);

 protected:
  // A missing control, or an item that is no show-multiple control, is the error "based-on table item
  // not found or of wrong type".
  void InitializeImpl() override;
};

// The base of every control that presents a list of its filter attribute's values: it owns the
// values set, the value indexes the control shows in display order, and the options that shape it.
class TFilterShowMultiple : public TFilterGrayValues {
 public:
  // scalarOrList is the kind of the default value: eslList for the list boxes, eslScalar for the
  // single-select kinds.
  TFilterShowMultiple(TTable* table, TExprScalarList scalarOrList);

  // A translatable application text: the entry that selects every value.
  std::string FCustomAllValue;
  bool FHideNULL = false;
  bool FShowSelectedonTop = true;
  bool FColorValues = false;
  bool FViewColorAttribute = false;
  bool FReadOnly = false;
  // The clone on a chart's colour attribute that stands for this control (ColorFilterFor); run
  // time only, never stored or copied.
  TControlRef FColorFilterControl;

  bool HasDeterministicOutputHash() override;
  void ForgetRunTimeReferences() override { FColorFilterControl = TControlRef(); }
  void Assign(const TTableItem& source, bool copyUID) override;
  void AssignProperties(const TTableItem& source) override;
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  std::string DisplayName() const override;
  // The level filter: a value of a map attribute whose first cluster string names a user attribute of
  // the table is shown only when that attribute has values.
  bool IsValueIndexShown(TValueIndex valueIndex) const override;
  bool IsValueIndexShown(TValueIndex valueIndex, const TDependencyCallback& deps) const;
  TUserFilterSettings GetUserFilterSettings() const override;
  TJSONObject WriteJSON(const TDependencyCallback& deps) override;
  // With ViewColorAttribute: a copy of this control on the colour attribute (named after it, UID
  // TempId, taColorFilter), added to the attribute's table as a cacheable temporary item so that
  // equal copies are one; a cached item that is no control is a broken invariant.
  TTableItemControl* ColorFilterFor(TTableItem& colourAttribute) override;
  // The control that FColorFilterControl names, looked up in the application's data set; null when
  // the reference is empty or names no control.
  TTableItemControl* GetLinkedFilter() const;
  // Recomputes the values set; every reader of the values set calls it first.
  virtual void UpdateValuesSet();

  // The values set as the last UpdateValuesSet (or Assign) left it.
  const std::vector<TValueIndex>& ValuesSet() const { return FValuesSet; }
  int32_t ValuesSetCount() const { return FValuesSetCount; }
  // The value index at a position of the values set; -2 outside it.
  TValueIndex ValueIndexAtPosition(int64_t position) const;

  // The companion "AvailableValuesShowMultiple" of the control's table, made on first use; its UID
  // goes to deps.
  TAvailableValuesShowMultiple* GetAvailableValuesShowMultiple(const TDependencyCallback& deps);
  // The texts of the values at the positions the viewer sends: "tag,3,0-1" gives the texts at 3, 0
  // and 1. Positions outside the values set are ignored; a number that is no int32 is the runtime
  // library's conversion error, raised before anything is read.
  std::vector<std::string> HandleValueArrayFromClient(const std::string& text, const TDependencyCallback& deps);
  // The first 100 values of the values set whose display text holds the search text, as a JSON array.
  std::string SearchValuesJSON(const std::string& searchText);

 protected:
  // Whether this control is the one the current request changes.
  bool IsChangedControl() const;
  // The value indexes -4 ... count - 1 in display order: the attribute's sort order, or the order of
  // the sort item's values when the control sorts by one; reversed with InvertSort.
  std::vector<TValueIndex> DisplayOrder(TTableItem& attribute, const TDependencyCallback& deps);

  std::vector<TValueIndex> FValuesSet;
  int32_t FValuesSetCount = 0;
  TCachedItemPointer<TAvailableValuesShowMultiple> FAvailableValuesShowMultiple;
};

// The base of the selected-value-indexes companions of the show-multiple kinds.
class TSelectedValueIndexesShowMultiple : public TTableItemSelectedValueIndexes {
 public:
  class TOutput : public TTableItemSelectedValueIndexes::TOutput {
   public:
    // The one value a single-select kind selects, which a search marks; -1 for the kinds that select
    // several.
    virtual TValueIndex SingleSelectedValueIndex() const { return -1; }
  };

  using TTableItemSelectedValueIndexes::TTableItemSelectedValueIndexes;

  // The based-on control; a missing one or one of another class is the runtime error "Object is
  // nullptr".
  TFilterShowMultiple* GetShowMultipleControl(const TDependencyCallback& deps);
};

}  // namespace DudizezAzevoz
