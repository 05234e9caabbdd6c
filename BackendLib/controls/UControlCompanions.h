#pragma once

// What the single-value control kinds (combo box, date picker, button, edit box, check box) share: the
// computation of the control item, the get-or-create of their two companions and the log line of a
// value the viewer sends.

#include "controls/UTableItemControl.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UTableItem.h"

#include <memory>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TTable;

// The control's computed display settings, the only output of these kinds: the filter attribute's
// (initialized when needed) or, without one, the application's, overridden by the control's own, with
// "NULL" for an empty null text. deps is the control's own initialization callback (made after
// UpdateEnabled); source names the kind's unit in the assertion that the control belongs to an
// application's table.
void InitializeControlKind(TTableItemControl& control, const TDependencyCallback& deps, const char* source);

// Writes "Info: SetFilterValue: &filtername=<uid>&displayname=<name>&newvalue=<value>" to the log, each
// part with every byte but ASCII letters and digits as %XX.
void LogSetFilterValue(const TTableItemControl& control, std::string_view newValue);

namespace control_companion_detail {

// The application's global table, made when missing; the control must belong to a table of a data set.
TTable& GlobalTableOf(const TTableItemControl& control);
// The control's own table (assertion without one).
TTable& OwnTableOf(const TTableItemControl& control);
// Names the item, gives it the temporary UID, the use and private availability, and hands it to the
// table, which returns it or its equal that it holds already.
TTableItem* KeepCompanion(TTable& table, std::unique_ptr<TTableItem> item, const std::string& name,
                          TTmpAttributeUse use);
// Where the control files its pointers to its companions, so that their removal resets them.
TCachedReferenceRegistry* RegistryOf(const TTableItemControl& control);

template <class T>
T* Finish(const TTableItemControl& control, TTable& table, std::unique_ptr<T> item, const std::string& name,
          TTmpAttributeUse use, TCachedItemPointer<T>* cached, const TDependencyCallback& deps) {
  T* kept = lu::assert_cast<T>(KeepCompanion(table, std::move(item), name, use));
  const TUID uid = static_cast<TTableItem*>(kept)->UID();
  if (cached != nullptr) cached->Set(kept, uid, RegistryOf(control));
  deps(uid);
  return kept;
}

}  // namespace control_companion_detail

// The control's end-user state companion of class T named name: the cached one when cached points to
// a set pointer, else a new one on the application's global table based on the control, or the equal
// one that table holds already (stored through cached unless it is null: a kind that does not cache
// passes null and gets the table's item on every call). The companion's UID goes to deps.
template <class T>
T* GetOrCreateEndUserState(const TTableItemControl& control, TCachedItemPointer<T>* cached, const std::string& name,
                           const TDependencyCallback& deps) {
  if (cached != nullptr && *cached != nullptr) {
    deps(static_cast<TTableItem*>(*cached)->UID());
    return *cached;
  }
  TTable& table = control_companion_detail::GlobalTableOf(control);
  auto item = std::make_unique<T>(&table);
  item->FBasedOnTableItemRef.UID = control.UID();
  item->FBasedOnTableItemRef.Name.clear();
  return control_companion_detail::Finish(control, table, std::move(item), name, taEndUserState, cached, deps);
}

// The control's selected-value-indexes companion of class T named name, made on the control's own
// table with the control; cached as for GetOrCreateEndUserState.
template <class T>
T* GetOrCreateSelectedValueIndexes(const TTableItemControl& control, TCachedItemPointer<T>* cached,
                                   const std::string& name, const TDependencyCallback& deps) {
  if (cached != nullptr && *cached != nullptr) {
    deps(static_cast<TTableItem*>(*cached)->UID());
    return *cached;
  }
  TTable& table = control_companion_detail::OwnTableOf(control);
  auto item = std::make_unique<T>(&table, control);
  return control_companion_detail::Finish(control, table, std::move(item), name, taSelectedValueIndexes, cached, deps);
}

}  // namespace DudizezAzevoz
