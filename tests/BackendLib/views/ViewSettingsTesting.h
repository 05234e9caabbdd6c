#pragma once

// Every setting of a chart view's settings away from its default, and the settings as one text, for the
// tests of the settings and of the views that store them.

#include "views/UViewSettings.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace view_test {

using namespace DudizezAzevoz;

// Every setting, persisted or not, as one text, so that a failing comparison names the field.
inline std::string Describe(const TViewSettings& s) {
  auto refs = [](const std::vector<TControlRef>& list) {
    std::string text;
    for (const auto& r : list) text += r.UID.ToString() + ":" + r.Name + ";";
    return text;
  };
  auto ref = [](const TUIDAndName& r) { return r.UID.ToString() + ":" + r.Name; };
  auto b = [](bool v) { return v ? "1" : "0"; };
  std::string text;
  text += "TableName=" + ref(s.TableName) + "\nActiveFiltersList=" + refs(s.ActiveFiltersList);
  text += "\nAllowUserFilters=" + std::string(b(s.AllowUserFilters)) + "\nRootFilter=" + s.RootFilter.Text();
  text += "\nAlwaysShowComplete=" + ref(s.AlwaysShowComplete) + "\nUserFiltersList=" + refs(s.UserFiltersList);
  text += "\nPeriodPreviousType=" + std::to_string(s.PeriodPreviousType.ToInt());
  text += "\nNumPeriodPrevious=" + s.NumPeriodPreviousExpression.Text();
  text += "\nName=" + s.Name + "\nInternalName=" + s.InternalName + "\nViewCategory=" + s.ViewCategory;
  text += "\nColorMethod=" + std::to_string(s.ColorMethod.ToInt()) + "\nColorAttribute=" + ref(s.ColorAttribute);
  text += "\nColorExpression=" + s.ColorExpression.Text();
  text += "\nColor=" + s.Color.UID.ToString() + ":" + s.Color.Name + ":" + std::to_string(s.Color.Color) + ":" +
          std::to_string(s.Color.Type.ToInt());
  text += "\nUserSizeMethod=" + std::to_string(s.UserSizeMethod.ToInt());
  text += "\nUserSizeAttribute=" + ref(s.UserSizeAttribute) + "\nUserSizeExpression=" + s.UserSizeExpression.Text();
  text += "\nUserSizeUseMax=" + std::string(b(s.UserSizeUseMaxExpression)) +
          "\nUserSizeUseMin=" + b(s.UserSizeUseMinExpression);
  text += "\nUserSizeMax=" + s.UserSizeMaxExpression.Text() + "\nUserSizeMin=" + s.UserSizeMinExpression.Text();
  text += "\nUserSizeNormalize=" + std::string(b(s.UserSizeNormalize)) + "\nSortOverlayName=" + s.SortOverlayName;
  text += "\nSortOverlayDirIsAsc=" + std::string(b(s.SortOverlayDirIsAsc)) +
          "\nDefaultSortOverlayDirisAsc=" + b(s.DefaultSortOverlayDirisAsc);
  text += "\nDefaultSortOverlayName=" + s.DefaultSortOverlayName.Text();
  text += "\nExportOnlyFullRows=" + std::string(b(s.ExportOnlyFullRows)) + "\nAllowSelections=" + b(s.AllowSelections);
  return text;
}

// Every setting away from its default, the base parts included.
inline void SetAllAway(TViewSettings& s) {
  s.TableName = {{TUID(1, 11), "Cases"}};
  s.ActiveFiltersList = {{{TUID(1, 12), "Region"}}, {{TUID(1, 13), "Year"}}};
  s.AllowUserFilters = false;
  s.RootFilter.SetText("1 = 1");
  s.AlwaysShowComplete = {{TUID(1, 14), "Case"}};
  s.UserFiltersList = {{{TUID(1, 15), "User"}}};
  s.PeriodPreviousType = pfpXPrevious;
  s.NumPeriodPreviousExpression.SetText("3");
  s.Name = "Sales";
  s.InternalName = "sales_view";
  s.ViewCategory = "Finance";
  s.ColorMethod = cmAttribute;
  s.ColorAttribute = {{TUID(1, 16), "Colour"}};
  s.ColorExpression.SetText("\"red\"");
  s.Color = {TUID(), "", 0x80112233, cmCustom};
  s.UserSizeMethod = usersizeCustom;
  s.UserSizeAttribute = {{TUID(1, 17), "Amount"}};
  s.UserSizeExpression.SetText("2");
  s.UserSizeUseMaxExpression = true;
  s.UserSizeUseMinExpression = true;
  s.UserSizeMaxExpression.SetText("100");
  s.UserSizeMinExpression.SetText("1");
  s.UserSizeNormalize = true;
  s.SortOverlayName = "Label";
  s.SortOverlayDirIsAsc = true;
  s.DefaultSortOverlayDirisAsc = true;
  s.DefaultSortOverlayName.SetText("\"Label\"");
  s.ExportOnlyFullRows = true;
  s.AllowSelections = false;
}

// Loading keeps the UIDs of references; their names come from the tables, of which these tests have none.
inline void ClearReferenceNames(TViewSettings& s) {
  for (TUIDAndName* ref :
       std::initializer_list<TUIDAndName*>{&s.TableName, &s.AlwaysShowComplete, &s.ColorAttribute, &s.UserSizeAttribute}) {
    ref->Name.clear();
  }
  for (auto* list : {&s.ActiveFiltersList, &s.UserFiltersList}) {
    for (auto& ref : *list) ref.Name.clear();
  }
}

}  // namespace view_test
