#pragma once

// What the tables and items of the model ask of the application they belong to. The application
// implements it and a table hands it out (TTable::ModelContext), so that no model folder needs the
// application's own header: a model folder includes this one and, for the types it names, their
// own headers.

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TColorManager;
class TCore;
class TMultiDataSet;
class TNavInfo;
struct TDisplaySettings;
struct TLUColor;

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

  // What views, their level trees and the merge of documents ask besides.
  // Whether end users may add filters to the charts of the application.
  virtual bool UserFiltersAllowed() const = 0;
  // Whether the nodes of a chart's deepest level merge, so that selections are drawn on a level above it.
  virtual bool MergesDeepestLevelNodes() const = 0;
  // What a chart that has nothing to show displays when its view names no message of its own.
  virtual const std::string& NoTilesMessage() const = 0;
  // The colour's ARGB value, a reference to a named colour resolved through the colour catalogue.
  virtual uint32_t ResolveColor(const TLUColor& color) const = 0;

 protected:
  IModelContext() = default;
  IModelContext(const IModelContext&) = default;
  IModelContext& operator=(const IModelContext&) = default;
  ~IModelContext() = default;
};

}  // namespace DudizezAzevoz
