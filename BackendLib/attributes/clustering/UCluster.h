#pragma once

// Value categories: the named buckets into which a map attribute sorts the values of its input.

#include <cstdint>
#include <memory>
#include <string>

#include "SysUtils.h"
#include "UEnumerations.h"
#include "lu/enums.h"
#include "lu/typelist.h"
#include "model/ULUColor.h"
#include "model/UMapMarkers.h"
#include "model/UMergeTypes.h"
#include "storage/arrays/UHashedStringListN.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

namespace DudizezAzevoz {

class TIcon;
class TMergeConflict;
struct Nodes;
class TLoadSave;
class TTableItem;

LU_ENUM(TClusterType, ctStringsTypeCluster, ctRangeTypeCluster, ctOtherTypeCluster, ctCategoryExpression,
        ctNullTypeCluster)

// The text by which a value category of texts matches a value index of the input: the marker of its
// kind for a special value, else the value in the standard format settings.
std::string ClusterValueText(int32_t valueIndex, const TTableItem* input);

// One category of a cluster engine: its identity, name (explicit or generated from its values), colour,
// icon and the membership tests of its kind. Value texts are kept in the standard format settings.
class TCluster : public TMixinUID {
 public:
  std::string Name;
  bool GenerateName = false;
  bool HasIcon = false;
  TLUColor Color;
  bool IsRest = false;
  int32_t Number = 0;
  bool Open = true;

  TCluster(const TCluster&) = delete;
  TCluster& operator=(const TCluster&) = delete;
  virtual ~TCluster();

  virtual std::string DefaultName(TAttributeDataType dataType, const TFormatSettings& settings) const = 0;
  virtual void tofromXMLValues(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType dataType);
  // Copies the common members (not the UID, not IsRest); the source must be of the same kind (assertion "r").
  virtual void Assign(const TCluster& source);
  virtual bool ContainsNumber(double number) const;
  virtual bool ContainsText(const std::string& text, const TTableItem* input, const TFormatSettings& settings) = 0;
  virtual bool ContainsValueIndex(int32_t valueIndex, const TTableItem* input) = 0;
  virtual double LowerBound(const TTableItem* input) const;
  virtual double UpperBound(const TTableItem* input) const;
  virtual TClusterType ClusterType() const = 0;
  virtual std::string TypeName() const = 0;
  virtual const TIcon* Icon() const { return fIcon.get(); }

  // The generated name while GenerateName is set, else Name; adtUnknown is a broken invariant.
  std::string GetName(TAttributeDataType dataType, const TFormatSettings& settings) const;
  // Typing exactly the generated name switches to the generated name, so it follows later value changes.
  void SetName(const std::string& text, TAttributeDataType dataType, const TFormatSettings& settings);
  void SetGenerateName();
  void SetColor(const TLUColor& color) { Color = color; }
  // Takes the icon over (none clears it); the previous one goes.
  void SetIcon(std::unique_ptr<TIcon> icon);

  // dataType names the input's values (for names); settings are those of the texts in the document.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType dataType,
                 const TFormatSettings& settings);
  // The form the merge compares: no JSON mode, no data older than the mergeable documents.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Merges the category's node except the ignored keys under parent; mine and theirs are required.
  static void ThreewayMerge(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys ignored);

 protected:
  explicit TCluster(uint32_t color);

  std::unique_ptr<TIcon> fIcon;
};

// A category that lists value texts of the input, each at most once.
class TStringsTypeCluster : public TCluster {
 public:
  THashedStringListN FUniqueStringsInCluster{4, false};

  TStringsTypeCluster();

  std::string DefaultName(TAttributeDataType dataType, const TFormatSettings& settings) const override;
  void tofromXMLValues(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType dataType) override;
  void Assign(const TCluster& source) override;
  bool ContainsNumber(double number) const override;
  bool ContainsText(const std::string& text, const TTableItem* input, const TFormatSettings& settings) override;
  bool ContainsValueIndex(int32_t valueIndex, const TTableItem* input) override;
  double LowerBound(const TTableItem* input) const override;
  double UpperBound(const TTableItem* input) const override;
  TClusterType ClusterType() const override { return ctStringsTypeCluster; }
  std::string TypeName() const override { return "Values"; }

  // Merges the texts as a list (each text one item), then the rest of the category.
  static void ThreewayMerge(const Pointers<TCluster>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys ignored);
  // The first text of an empty category, with a generated name.
  void SetSingleValue(const std::string& text);
  void SetCaseSensitive(bool caseSensitive) { FUniqueStringsInCluster.SetCaseSensitive(caseSensitive); }
};

// A category of the values between two bound texts; an empty bound is open for value and text tests.
class TRangeTypeCluster : public TCluster {
 public:
  std::string MinMaxSeparator = " - ";
  std::string FMin;
  std::string FMax;
  double FMinNumber = 1.7e308;
  double FMaxNumber = -1.7e308;
  // The data type the two numbers were parsed for; adtString (0) until parsed.
  TAttributeDataType ParsedDataType = adtString;
  bool UseLessThan = false;
  bool UseGreaterThan = false;
  bool CaseSensitive = false;

  TRangeTypeCluster();

  std::string DefaultName(TAttributeDataType dataType, const TFormatSettings& settings) const override;
  void tofromXMLValues(const TLoadSave& ToFrom, const TBXMLNodePtr& node, TAttributeDataType dataType) override;
  void Assign(const TCluster& source) override;
  // The same rule as for value indexes: each flag makes its bound exclusive, an empty bound is open; a
  // bound that does not read contains nothing.
  bool ContainsNumber(double number) const override;
  bool ContainsText(const std::string& text, const TTableItem* input, const TFormatSettings& settings) override;
  bool ContainsValueIndex(int32_t valueIndex, const TTableItem* input) override;
  double LowerBound(const TTableItem* input) const override;
  double UpperBound(const TTableItem* input) const override;
  TClusterType ClusterType() const override { return ctRangeTypeCluster; }
  std::string TypeName() const override { return "Range"; }

  // A leading '>' (of a longer text) makes the lower bound exclusive.
  void SetMinText(const std::string& text);
  // A leading '<' (of a longer text) makes the upper bound exclusive.
  void SetMaxText(const std::string& text);
  void SetMinFromNumber(const TTableItem& input, double number);
  void SetMaxFromNumber(const TTableItem& input, double number);
  void SetMinFromValueIndex(const TTableItem& input, int32_t valueIndex);
  void SetMaxFromValueIndex(const TTableItem& input, int32_t valueIndex);
  void ParseBounds(const TTableItem& input);

 private:
  // The one membership rule of numbers and value indexes.
  bool InRange(double value, double low, double high) const;
};

// The rest category: every value belongs to it.
class TOtherTypeCluster : public TCluster {
 public:
  TOtherTypeCluster();

  std::string DefaultName(TAttributeDataType, const TFormatSettings&) const override { return {}; }
  bool ContainsNumber(double) const override { return true; }
  bool ContainsText(const std::string&, const TTableItem*, const TFormatSettings&) override { return true; }
  bool ContainsValueIndex(int32_t, const TTableItem*) override { return true; }
  TClusterType ClusterType() const override { return ctOtherTypeCluster; }
  std::string TypeName() const override { return "Other"; }
};

using TClusterTypeList = lu::TypeList<TCluster>;
// The stored kind names of categories, in registration order (UClusterTypes.def), checked at start-up.
const TClusterTypeList& ClusterRegistry();
// A new category of the stored kind name; an unknown name throws "Unknown TypeName: <name>, application
// too new/old?".
std::unique_ptr<TCluster> CreateClusterByTypeName(const std::string& name);
// An unregistered class is the assertion "Type unknown".
std::string ClusterTypeNameOf(const TCluster& cluster);

}  // namespace DudizezAzevoz
