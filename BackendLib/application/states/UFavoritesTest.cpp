// The designer's test of the favourites: every favourite of the application restored in a test mode,
// and what it refers to that the application no longer has. Also the application's translation.

#include "application/document/UApplication.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "core/UCore.h"
#include "database/USQLiteDatabase.h"
#include "lu/exception.h"
#include "model/USnapshotErrors.h"
#include "tableitems/system/UTableItemLocale.h"
#include "views/ULUSnapShot.h"

#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The problems a designer can map to other items; the rest say why a favourite could not be read or
// compared at all, which no mapping mends.
bool IsMappableError(TFavoriteErrorType type) {
  switch (type.ToInt()) {
    case fetAttrbuteMissing:
    case fetControlMissing:
    case fetDashboardMissing:
    case fetFilterValueMissing:
    case fetControlError:
    case fetUnknown:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::vector<TSnapshotUIDError> TApplication::FavoritesTest(bool allUsers) {
  TCore* core = Core();
  if (core == nullptr) throw lu::exception("No core for the favourites.");
  TSQLiteDatabase* database = core->SelectedAuthenticationDatabase();
  if (database == nullptr) throw lu::exception("No authentication database.");

  TSqlRows data;
  {
    TSQLiteTransaction transaction = database->BeginTransaction("test favorites", dbModeReadOnly);
    SqlParams params;
    params.AddAnonymous(ApplicationCode);
    params.AddAnonymous(allUsers ? std::string("*") : core->UserId());
    data = transaction.Query(
        "select id, userID from favorites where projectCode = ? and not isGroup and (?2 = '*' or userID = ?2)",
        params);
    LU_ASSERT(data.empty() || data[0].size() == 2);
    transaction.Commit();
  }

  const TRestoreFavoriteMode mode = allUsers ? rfmTestSkipValueCheck : rfmTestWithValueCheck;
  std::vector<TSnapshotUIDError> result;
  for (const TSqlRow& row : data) {
    const int32_t id = StrToInt32(row[0]);
    const std::unique_ptr<TLUSnapShot> snapshot = Favorites.ReadSnapshotFromId(id);
    if (!snapshot) continue;
    TSnapshotErrors errors = snapshot->Restore(this, mode);
    for (TSnapshotUIDError& error : errors.Errors) {
      if (!IsMappableError(error.type)) continue;
      error.FavoriteIds.insert(id);
      result.push_back(std::move(error));
    }
  }
  return result;
}

std::string TApplication::Translate(const std::string& text, const TDependencyCallback& callback,
                                    const TTranslationVariables& variables) {
  // Without a core there is no language to translate into: the text keeps its words, with the
  // variables filled in.
  if (FCore == nullptr) return FillPlaceholders(text, variables);
  return FCore->Translate(text, GetTableItemLocale(callback), variables);
}

}  // namespace DudizezAzevoz
