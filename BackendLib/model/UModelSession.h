#pragma once

// The session and its end user: the core, the end user's selection and user filters, locale and
// override date-time, and the request being answered. The application implements it and a table
// hands it out (TTable::ModelSession).

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/ULoadSaveContext.h"
#include "model/URenderSettings.h"
#include "model/URequestState.h"
#include "model/UUIDColor.h"
#include "storage/UStreamCollection.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class IValueSelection;
class TCore;
class TMixinUID;
struct TDependencyCallback;

class IModelSession {
 public:
  // The server core; none for an application made without one (tests, tools).
  virtual TCore* Core() const = 0;
  // Whether there is a server core, for the readers below the core's folder.
  virtual bool HasCore() const = 0;
  // The active element of the current dashboard (a dashboard item or a filter control) as its system
  // item computes it: the element's UID and its kind (the number of a TActiveItemType). The item is
  // made on first use and reported to the callback.
  virtual std::pair<TUID, int32_t> GetActiveDashboardItemRef(const TDependencyCallback& callback) = 0;
  // The same as last set, without computing (items compute only in an opened application).
  virtual std::pair<TUID, int32_t> ActiveDashboardItemInput() = 0;
  // Makes the element of that kind the active one; the same UID and kind change nothing, anything else
  // recomputes what depends on the active element. A kind that is no TActiveItemType is refused.
  virtual void SetActiveDashboardItemRef(const TUID& uid, int32_t kind) = 0;
  // The selection filters acting on the object's dashboard item (none without an object).
  virtual const std::vector<TControlRef>& GetActiveSelectionFilters(const TMixinUID* object,
                                                                   const TDependencyCallback& callback) = 0;
  // The end user's selection filters, reported to the callback.
  virtual const std::vector<TControlRef>& GetSelectionFilters(const TDependencyCallback& callback) = 0;
  // Whether the UID names the active dashboard item; the kind of the active element is not compared.
  virtual bool IsActiveDashboardItem(const TUID& uid, const TDependencyCallback& callback) = 0;
  // The UIDs of the controls of the end user's selection filters, in their order, as the controls give
  // them; none before the list's system item exists (reading it makes no item).
  virtual std::vector<TUID> SelectionFilterUIDs() const = 0;
  // The selection generation of each of those controls, in their order (0 for a missing one).
  virtual std::vector<uint64_t> SelectionFilterGenerations() const = 0;
  // The moment the override date-time item sets as "now", none while it sets none; the item's UID goes to the callback.
  virtual std::optional<double> OverrideNowMoment(const TDependencyCallback& callback) = 0;
  // The UID of the end user's locale item, made on first use; the UID goes to the callback too, so that
  // what reads the language depends on the item.
  virtual TUID LocaleItemUID(const TDependencyCallback& callback) = 0;
  // The text in the end user's language through the core's translator, the locale item a dependency through the
  // callback; without a core the text as it is.
  virtual std::string TranslateForEndUser(const std::string& text, const TDependencyCallback& callback) = 0;
  // Whether the session may see developer diagnostics.
  virtual bool DeveloperSessionActive() const = 0;
  // Makes every dashboard the active one in turn and renders it and each of its items once, so that
  // the items behind the dashboards exist and compute now (a full data-cache save stores them).
  virtual void RenderEveryDashboardOnce() = 0;
  // The selections of the controls of SelectionFilterUIDs, in their order; not owned.
  virtual std::vector<IValueSelection*> SelectionFilterSelections() const = 0;
  // The same selections for what depends on them: the selection filters' list item, made when it is
  // missing, goes to the callback.
  virtual std::vector<IValueSelection*> GetSelectionFilterSelections(const TDependencyCallback& callback) = 0;
  // The end user's own filters that are not selection filters (those are the selection filters).
  virtual const std::vector<TControlRef>& UserFilterControls() const = 0;
  // The state of the request being answered: its action steps and its commands for the browser;
  // none outside a request. TRunningRequestScope sets it for the time of one request.
  virtual TRequestState* RunningRequest() const = 0;
  virtual void SetRunningRequest(TRequestState* request) = 0;

 protected:
  IModelSession() = default;
  IModelSession(const IModelSession&) = default;
  IModelSession& operator=(const IModelSession&) = default;
  ~IModelSession() = default;
};

// Makes the state the session's running request for the scope's life, and the one before it the
// running request again afterwards, on every way out.
class TRunningRequestScope {
 public:
  TRunningRequestScope(IModelSession& session, TRequestState& state)
      : FSession(session), FBefore(session.RunningRequest()) {
    session.SetRunningRequest(&state);
  }
  TRunningRequestScope(const TRunningRequestScope&) = delete;
  TRunningRequestScope& operator=(const TRunningRequestScope&) = delete;
  ~TRunningRequestScope() { FSession.SetRunningRequest(FBefore); }

 private:
  IModelSession& FSession;
  TRequestState* FBefore;
};

}  // namespace DudizezAzevoz
