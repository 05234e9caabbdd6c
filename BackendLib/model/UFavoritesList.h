#pragma once

// The favourites of an application: the tree of favourites and groups the current user may see, and the
// user's home favourite. Loading them from the authentication database is not built yet.

#include "storage/UGroupedList.h"
#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <memory>

namespace DudizezAzevoz {

class TApplication;

class TFavoritesListBase {
 public:
  TFavoritesListBase();
  TFavoritesListBase(const TFavoritesListBase&) = delete;
  TFavoritesListBase& operator=(const TFavoritesListBase&) = delete;
  virtual ~TFavoritesListBase();

  virtual bool IsEnabled(int32_t) { return true; }
  virtual bool IsBroken(int32_t) { return false; }

  const TGroupedList& Tree() const { return *FItems; }
  // The list takes the tree; the previous one is destroyed. A null tree is a broken invariant.
  void SetTree(std::unique_ptr<TGroupedList> tree);

 protected:
  std::unique_ptr<TGroupedList> FItems;
};

// The list an application holds.
class TFavoritesList : public TFavoritesListBase {
 public:
  explicit TFavoritesList(TApplication& application) : FApplication(&application) {}

  TApplication& Application() const { return *FApplication; }
  // -1 when the user has no home favourite.
  int32_t HomeFavoriteID() const { return FHomeFavoriteID; }

 private:
  // The dashboard of each favourite read so far, by favourite id.
  std::map<int32_t, TUID> FDashboardCache;
  int32_t FHomeFavoriteID = -1;
  TApplication* FApplication;
};

}  // namespace DudizezAzevoz
