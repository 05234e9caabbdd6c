#pragma once

// The model's navigation for the folders from the dashboards up: the roles of model/ answer the
// folders below in their own words and hand out no dashboard, so the navigation is a role of its own.

namespace DudizezAzevoz {

class IModelReader;
class TNavInfo;

// The dashboards, the current one and its active element. The application implements it beside the
// roles of model/.
class IModelNavigation {
 public:
  virtual TNavInfo& NavInfo() const = 0;

 protected:
  IModelNavigation() = default;
  IModelNavigation(const IModelNavigation&) = default;
  IModelNavigation& operator=(const IModelNavigation&) = default;
  ~IModelNavigation() = default;
};

// The navigation of the model that the reader belongs to; a model without one is a broken invariant.
TNavInfo& NavInfoOf(const IModelReader& reader);

}  // namespace DudizezAzevoz
