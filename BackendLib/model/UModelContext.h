#pragma once

// What the tables and items of the model ask of the application they belong to. The application
// implements it and a table hands it out (TTable::ModelContext), so that no model folder needs the
// application's own header: a model folder includes this one and, for the types it names, their
// own headers.

namespace DudizezAzevoz {

class TColorManager;
class TCore;
class TMultiDataSet;
class TNavInfo;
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

 protected:
  IModelContext() = default;
  IModelContext(const IModelContext&) = default;
  IModelContext& operator=(const IModelContext&) = default;
  ~IModelContext() = default;
};

}  // namespace DudizezAzevoz
