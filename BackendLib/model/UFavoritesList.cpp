/*
 * Keeps the favourites tree non-null: the constructor installs an empty one, and a replacement is
 * asserted before it moves in.
 */
#include "model/UFavoritesList.h"

#include "UAssert.h"

#include <utility>

namespace DudizezAzevoz {

TFavoritesListBase::TFavoritesListBase() : FItems(std::make_unique<TGroupedList>()) {}

TFavoritesListBase::~TFavoritesListBase() = default;

void TFavoritesListBase::SetTree(std::unique_ptr<TGroupedList> tree) {
  LU_ASSERT(tree != nullptr);
  FItems = std::move(tree);
}

}  // namespace DudizezAzevoz
