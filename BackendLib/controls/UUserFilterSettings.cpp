/*
 * Copies, stores and matches descriptions of dashboard controls. The comparison is a tolerant
 * match rather than strict equality: most optional members count only when both sides have them,
 * while graph settings must be present on both sides or on neither. The helpers in the unnamed
 * namespace serve that comparison alone. Loading and saving share one function, in which the
 * TLoadSave object decides the direction.
 */
#include "controls/UUserFilterSettings.h"

#include "controls/UControlTypeNames.h"
#include "model/UModelReader.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

// Both present and different; an absent member on either side agrees with anything.
template <class T>
bool Differ(const std::optional<T>& a, const std::optional<T>& b) {
  return a && b && !(*a == *b);
}

// A control type name that the other side's accepted kinds do not take.
bool Refused(const TUserFilterSettings& named, const TUserFilterSettings& accepting) {
  // An accepting side with the value 0 takes any name, and a missing name is never refused. The
  // test looks one way only, so the comparison calls it twice with the sides swapped.
  return accepting.AcceptedControlKinds != 0 && named.ControlTypeName &&
         !ControlKindAccepts(accepting.AcceptedControlKinds, *named.ControlTypeName);
}

// Stricter than Differ: settings present on one side only make the two unequal. Of the graph
// settings only the two UIDs count, so a different table name or case attribute goes unnoticed
// here.
bool SameGraph(const std::optional<TProcessGraphSettings>& a, const std::optional<TProcessGraphSettings>& b) {
  if (!a || !b) return !a && !b;
  return a->EventLogSettings.Timestamp.UID == b->EventLogSettings.Timestamp.UID &&
         a->EventLogSettings.Activity.UID == b->EventLogSettings.Activity.UID;
}

// Splits the types into selection and everything else, so two different types that are both not
// ufSelection compare as alike.
bool IsSelectionType(TUserFilterType type) { return type == ufSelection; }

}  // namespace

TUserFilterSettings::TUserFilterSettings(TTableItemRef attribute, TUserFilterType type)
    : AttributeName(std::move(attribute)), Type(type) {}

// The check for self-assignment is needed because the resets below would destroy the source's own
// expression and graph settings before they are copied. Members are listed by hand, unlike in the
// defaulted copy constructor, so a new member must be added here too or assignment silently keeps
// the old value.
TUserFilterSettings& TUserFilterSettings::operator=(const TUserFilterSettings& other) {
  if (this == &other) return *this;
  AttributeName = other.AttributeName;
  // Copied, never assigned: dashboard-item settings cannot be, and expressions of different
  // settings must not be.
  FilterExpression.reset();
  if (other.FilterExpression) FilterExpression.emplace(*other.FilterExpression);
  GraphSettings.reset();
  if (other.GraphSettings) GraphSettings.emplace(*other.GraphSettings);
  ControlTypeName = other.ControlTypeName;
  ProcessFilterType = other.ProcessFilterType;
  Inverse = other.Inverse;
  ActivityStart = other.ActivityStart;
  ActivityEnd = other.ActivityEnd;
  IncludeEndValue = other.IncludeEndValue;
  Type = other.Type;
  ReadOnly = other.ReadOnly;
  PreferRange = other.PreferRange;
  SearchedForControl = other.SearchedForControl;
  AcceptedControlKinds = other.AcceptedControlKinds;
  return *this;
}

TUserFilterSettings TUserFilterSettings::ForProcessFilter(const TDashboardItemSettings& settings,
                                                          TUserFilterType type,
                                                          std::optional<TProcessFilterType> processFilterType,
                                                          std::optional<bool> inverse) {
  const auto* graph = dynamic_cast<const TProcessGraphSettings*>(&settings);
  TUserFilterSettings result(graph ? graph->EventLogSettings.CaseId : TTableItemRef{}, type);
  result.ControlTypeName = "LUProcessFilter";
  result.ProcessFilterType = processFilterType;
  result.Inverse = inverse;
  // Graph settings are created even when the given settings are no process-graph settings, so the
  // result can only equal a description that has graph settings as well.
  TProcessGraphSettings& own = result.GraphSettings.emplace();
  own.TableName = settings.TableName;
  if (graph) own.EventLogSettings = graph->EventLogSettings;
  return result;
}

void TUserFilterSettings::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  const auto text = [&](const TBXMLNodePtr& data, std::string& value) { ls.tofromTreeText(data, value); };
  const auto flag = [&](const TBXMLNodePtr& data, bool& value) { ls.tofromBoolValue(data, value); };
  ls.tofromAttributeRefNode(node, AttributeName, "AttributeName");
  ls.tofromOptional(node, GraphSettings, "GraphSettings",
                    [&](const TBXMLNodePtr& data, TProcessGraphSettings& value) { value.tofromXML(ls, data); });
  ls.tofromOptional(node, ControlTypeName, "ControlTypeName", text);
  ls.tofromOptional(node, ProcessFilterType, "ProcessFilterType",
                    [&](const TBXMLNodePtr& data, TProcessFilterType& value) {
                      // The number starts from the current value, so that saving writes it. Only
                      // loading converts it back, and there FromInt turns down a number outside
                      // the enumeration.
                      int32_t number = value.ToInt();
                      ls.tofromIntValue(data, number);
                      if (ls.isLoading()) value = TProcessFilterType::FromInt(number);
                    });
  ls.tofromOptional(node, Inverse, "Inverse", flag);
  ls.tofromEnum(node, Type, "Type", TUserFilterType(ufNormal));
  ls.tofromOptional(node, ActivityStart, "ActivityStart", text);
  ls.tofromOptional(node, ActivityEnd, "ActivityEnd", text);
  ls.tofromOptional(node, IncludeEndValue, "IncludeEndValue", flag);
}

// Not transitive, because absent members match anything: a description without Inverse equals one
// with true and one with false, yet those two differ. It therefore suits a search for a matching
// control, but not the keys of a container.
bool TUserFilterSettings::operator==(const TUserFilterSettings& other) const {
  if (!SameGraph(GraphSettings, other.GraphSettings)) return false;
  if (Refused(*this, other) || Refused(other, *this)) return false;
  if (AttributeName.UID != other.AttributeName.UID) return false;
  if (ReadOnly != other.ReadOnly) return false;
  if (FilterExpression && other.FilterExpression && FilterExpression->Text() != other.FilterExpression->Text())
    return false;
  if (Differ(ProcessFilterType, other.ProcessFilterType) || Differ(Inverse, other.Inverse) ||
      Differ(ControlTypeName, other.ControlTypeName) || Differ(ActivityStart, other.ActivityStart) ||
      Differ(ActivityEnd, other.ActivityEnd))
    return false;
  return IsSelectionType(Type) == IsSelectionType(other.Type);
}

// The lookup goes by UID, so a reference to a renamed attribute gets the current name while still
// pointing to the same item.
void RefreshAttributeRefName(const IModelReader& application, TTableItemRef& reference) {
  if (const TTableItem* item = application.MultiDataSet().GetAttributeByUIDNoCreate(reference.UID))
    reference.Name = item->ListName();
}

}  // namespace DudizezAzevoz
