#pragma once

// The attributes that end users may add as filters of their own on a dashboard: which are offered,
// how the viewer groups them and whether each is free, in use or already a designer's control.

#include "json/UJSONBuilder.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class TDashboard;
class TTableItem;
struct TDependencyCallback;

// Flags of GetEndUserFilterAttributes.
inline constexpr int32_t EndUserAttributesWithoutValues = 1;
inline constexpr int32_t EndUserAttributesOfDisabledControls = 2;
inline constexpr int32_t EndUserAttributesOfAllItems = 4;

// The states of GetEndUserAttributeStates.
inline constexpr int32_t EndUserAttributeUsed = 0;
inline constexpr int32_t EndUserAttributeFree = 1;
inline constexpr int32_t EndUserAttributeShown = 2;

// The attributes offered to end users on the dashboard, reached from the tables of its (visible)
// items that allow user filters: each table is taken along its cheapest join chain, an attribute
// reached through cheap joins only when the item's table shows it, and one whose end-user control is
// disabled is left out. Searching reads values, so deps must be NoDependencyTracking.
std::set<TUID> GetEndUserFilterAttributes(IModelReader& application, const std::string& searchText,
                                          const TDashboard& dashboard, const TDependencyCallback& deps, int32_t flags);
// The offered attributes by the name of their filter group, else of their table.
std::map<std::string, std::vector<TTableItem*>> GroupEndUserAttributes(IModelReader& application,
                                                                       const std::set<TUID>& attributes);
// Per attribute of the active dashboard: used by an end-user filter, shown by a visible control of the
// dashboard, or free. Without an active dashboard lu::exception "Object is nullptr".
std::map<TUID, int32_t> GetEndUserAttributeStates(IModelReader& reader, IModelSession& session,
                                                  const std::set<TUID>& attributes);
// The viewer's tree of groups and filters: ungrouped filters, then the groups, then the grouped
// filters, each by name in natural order. Mode 1 takes every attribute as free.
TJSONArray WriteEndUserFilterGroupsJSON(IModelReader& reader, IModelSession& session,
                                        const std::map<std::string, std::vector<TTableItem*>>& groups, int32_t mode,
                                        const std::string& searchText);

}  // namespace DudizezAzevoz
