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

// Makes the navigation the one of the model that the reader belongs to, for the life of this object:
// the model registers it from above (the application for itself), so that what holds only the reader
// finds the dashboards. A second registration for one reader is a broken invariant.
class TModelNavigationRegistration {
 public:
  TModelNavigationRegistration(const IModelReader& reader, const IModelNavigation& navigation);
  TModelNavigationRegistration(const TModelNavigationRegistration&) = delete;
  TModelNavigationRegistration& operator=(const TModelNavigationRegistration&) = delete;
  ~TModelNavigationRegistration();

 private:
  const IModelReader& FReader;
};

// The navigation registered for the reader's model; a reader without one is a broken invariant.
TNavInfo& NavInfoOf(const IModelReader& reader);

}  // namespace DudizezAzevoz
