/*
 * Answers the favourites calls with fixed results and reads no stored data. The list is empty,
 * snapshot lookups return null, and the ownership and read checks say no, while
 * EncodeFavoritePayload and SetHomeFavorite throw. Callers have to cope with a null snapshot, an
 * empty UID and an empty link.
 */
#include "model/UFavoritesList.h"

#include "application/UApplication.h"
#include "views/ULUSnapShot.h"

#include "lu/exception.h"

namespace DudizezAzevoz {

TFavoritesList::~TFavoritesList() = default;

void TFavoritesList::LoadFavorites() {}

// Still a complete JSON object, so a client that parses the reply finds an empty node list.
std::string TFavoritesList::GetAllListJson() { return "{\"nodes\":[]}"; }

bool TFavoritesList::IsEnabled(int32_t) { return true; }

bool TFavoritesList::IsBroken(int32_t) { return true; }

TUID TFavoritesList::GetFavoriteDashboard(int32_t) { return TUID(); }

std::string TFavoritesList::EncodeFavoritePayload(const TLUSnapShot&) const { throw lu::exception("Not built yet."); }

TSqlRows TFavoritesList::SelectFavoriteRow(TSQLiteTransaction&, int32_t) { return {}; }

std::unique_ptr<TLUSnapShot> TFavoritesList::LoadFavoriteSnapshot(const TSqlRows&) { return nullptr; }

std::unique_ptr<TLUSnapShot> TFavoritesList::GetSnapshotFromId(int32_t) { return nullptr; }

std::unique_ptr<TLUSnapShot> TFavoritesList::ReadSnapshotFromId(int32_t) { return nullptr; }

bool TFavoritesList::UserIsOwnerOfSnapshotOrGroup(int32_t, TSQLiteTransaction*) { return false; }

// Answers no for every favourite, in agreement with ReadVisibleSnapshotFromId, which returns null.
bool TFavoritesList::UserMayReadFavorite(TSQLiteTransaction&, int32_t) { return false; }

std::unique_ptr<TLUSnapShot> TFavoritesList::ReadVisibleSnapshotFromId(int32_t) { return nullptr; }

std::string TFavoritesList::SetHomeFavorite(int32_t, bool) { throw lu::exception("Unable to set home favorite."); }

TJSONObject TFavoritesList::SetHome() { return {}; }

std::string TFavoritesList::GetShareLink(int32_t) { return {}; }

std::string TFavoritesList::GetShareableFavorite(const TRequestParameters&) { return "{\"result\":false}"; }

std::unique_ptr<TLUSnapShot> TFavoritesList::GetSnapshotFromHash(const std::string&) { return nullptr; }

std::string TFavoritesList::GetFavoriteNameByShareHash(const std::string&) { return {}; }

std::string NewFavoriteShareHash() { return {}; }

}  // namespace DudizezAzevoz
