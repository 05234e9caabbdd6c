#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the tables and items of the model ask of the application they belong to. The application
// implements it and a table hands it out (TTable::ModelContext), so that no model folder needs the
// application's own header: a model folder includes this one and, for the types it names, their
// own headers.

namespace DudizezAzevoz {

class TColorManager;
class TCore;
class TMultiDataSet;
class TNavInfo;
class TTableItemControl;
class TTableItemLocale;
struct TDependencyCallback;
struct TDisplaySettings;

class IModelContext {
 public:
  // The server core; none for an application made without one (tests, tools).
  virtual TCore* Core() const = 0;
  virtual TMultiDataSet& MultiDataSet() const = 0;
  // The dashboards, the current one and its active element.
  virtual TNavInfo& NavInfo() const = 0;
  // The catalogue of named colours that colour references resolve through.
  virtual TColorManager& ColorManager() const = 0;
  // The application's own display settings, which items override with theirs.
  virtual const TDisplaySettings& ApplicationDisplaySettings() const = 0;

  // The controls of the end user's selection filters, in their order; not owned.
  virtual const std::vector<TTableItemControl*>& SelectionFilterControls() const = 0;
  // The selection generation of each of those controls, in their order (0 for a missing one).
  virtual std::vector<uint64_t> SelectionFilterGenerations() const = 0;
  // The moment the override date-time item sets as "now", none while it sets none; the item's UID goes to the callback.
  virtual std::optional<double> OverrideNowMoment(const TDependencyCallback& callback) = 0;
  // The end user's locale item, made on first use; its UID goes to the callback.
  virtual TTableItemLocale* TableItemLocale(const TDependencyCallback& callback) = 0;
  // The text in the end user's language through the core's translator, the locale item a dependency through the
  // callback; without a core the text as it is.
  virtual std::string TranslateForEndUser(const std::string& text, const TDependencyCallback& callback) = 0;

 protected:
  IModelContext() = default;
  IModelContext(const IModelContext&) = default;
  IModelContext& operator=(const IModelContext&) = default;
  ~IModelContext() = default;
};

}  // namespace DudizezAzevoz
