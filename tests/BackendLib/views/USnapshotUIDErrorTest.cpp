/*
 * Checks that an error record about a missing item survives saving and loading, and how two such
 * records merge. One method, tofromXML, works in both directions, steered by the mode it is given,
 * so the helpers save into a node tree and load that tree into a fresh record. XML leaves the
 * favourite ids out while both JSON modes keep them. Loading the same node under an older and a
 * newer format version shows what the version changes.
 */
#include "model/USnapshotUIDError.h"

#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

using namespace DudizezAzevoz;
using lu_test::CurrentLoadSave;
using testing::ElementsAre;
using testing::HasSubstr;

// The counter lives as long as the process and is raised before use, so the first UID is made from
// 101 and no two calls give equal ones. A field loaded into the wrong place therefore shows up as
// a difference.
TUID NextUID() {
  static uint64_t next = 100;
  ++next;
  return TUID(next, next);
}

TSnapshotUIDError FilledRecord() {
  TSnapshotUIDError record;
  record.ParentID = NextUID();
  record.type = fetFilterValueMissing;
  record.UID = NextUID();
  record.Name = "Region";
  record.DisplayName = "Sales region";
  record.Message = "Value not found";
  record.FValues = {"North", "South"};
  record.FUserDisplayableValues = {"north", "south"};
  record.MapTo = {NextUID(), NextUID()};
  record.FavoriteIds = {7, 3};
  return record;
}

// Takes the record by value because tofromXML is called on an object that can be changed, while
// the tests hold theirs as const.
TBXMLNodePtr Saved(TSnapshotUIDError record, TLoadSaveEnum mode) {
  TBXMLNodePtr node = MakeBXMLNode("root");
  record.tofromXML(CurrentLoadSave(mode), node);
  return node;
}

TSnapshotUIDError Loaded(const TBXMLNodePtr& node, const TLoadSave& ToFrom) {
  TSnapshotUIDError record;
  record.tofromXML(ToFrom, node);
  return record;
}

// The favourite ids are left to the caller, since whether they survive depends on the format.
void ExpectSameExceptFavorites(const TSnapshotUIDError& a, const TSnapshotUIDError& b) {
  EXPECT_EQ(a.ParentID, b.ParentID);
  EXPECT_EQ(a.type, b.type);
  EXPECT_EQ(a.UID, b.UID);
  EXPECT_EQ(a.Name, b.Name);
  EXPECT_EQ(a.DisplayName, b.DisplayName);
  EXPECT_EQ(a.Message, b.Message);
  EXPECT_EQ(a.FValues, b.FValues);
  EXPECT_EQ(a.FUserDisplayableValues, b.FUserDisplayableValues);
  EXPECT_EQ(a.MapTo, b.MapTo);
}

TEST(SnapshotUIDErrors, XMLKeepsEverythingButTheFavourites) {
  const TSnapshotUIDError record = FilledRecord();
  const TSnapshotUIDError loaded = Loaded(Saved(record, lseSaveXML), CurrentLoadSave(lseLoadXML));
  ExpectSameExceptFavorites(loaded, record);
  EXPECT_TRUE(loaded.FavoriteIds.empty());
}

TEST(SnapshotUIDErrors, JSONKeepsTheFavouritesAndDescribesTheType) {
  const TSnapshotUIDError record = FilledRecord();
  for (const auto& [save, load] : {std::pair{lseSaveJson, lseLoadJson}, {lseSaveFrontEndJson, lseLoadFrontEndJson}}) {
    const TBXMLNodePtr node = Saved(record, save);
    const TSnapshotUIDError loaded = Loaded(node, CurrentLoadSave(load));
    ExpectSameExceptFavorites(loaded, record);
    EXPECT_EQ(loaded.FavoriteIds, record.FavoriteIds);
    TStringStream json;
    WriteBXMLJSON(json, node);
    // The ids were given as 7, 3 but are held in a set, so they are written in ascending order,
    // and as strings.
    EXPECT_THAT(json.Data(), HasSubstr(R"("FavoriteIds":["3","7"])"));
    EXPECT_THAT(json.Data(), HasSubstr("\"type-$type\""));
    EXPECT_THAT(json.Data(), HasSubstr("\"TFavoriteErrorType\""));
  }
}

// An empty node stands for a file with none of the keys: loading must leave defaults and not fail.
TEST(SnapshotUIDErrors, MissingKeysLoadEmptyWithUnknownType) {
  const TSnapshotUIDError loaded = Loaded(MakeBXMLNode("root"), CurrentLoadSave(lseLoadXML));
  EXPECT_EQ(loaded.type, fetUnknown);
  EXPECT_TRUE(loaded.Name.empty() && loaded.FValues.empty() && loaded.MapTo.empty());
}

TEST(SnapshotUIDErrors, OldFilesRenumberTheirThreeTypes) {
  const struct {
    int32_t Stored;
    TFavoriteErrorType Before;
    TFavoriteErrorType Now;
  } rows[] = {{0, fetAttrbuteMissing, fetFavoriteNotFound},
              {1, fetControlMissing, fetSharedFavoriteNotFound},
              {4, fetDashboardMissing, fetDashboardMissing},
              {7, fetUnknown, fetTableCountMismatch},
              {2, fetUnknown, fetAttrbuteMissing}};
  for (const auto& row : rows) {
    TSnapshotUIDError record;
    // The cast puts the raw stored number into the record, so the same node can be read under both
    // numberings. A stored 0 is fetAttrbuteMissing before the version change and
    // fetFavoriteNotFound from it on; 4 means the same in both, and 7 is unknown to the older one.
    record.type = static_cast<TFavoriteErrorTypeDef>(row.Stored);
    const TBXMLNodePtr node = Saved(record, lseSaveXML);
    EXPECT_EQ(Loaded(node, lu_test::BeforeMajor(lseLoadXML, MajorFavoriteErrorTypes)).type, row.Before)
        << row.Stored;
    EXPECT_EQ(Loaded(node, lu_test::AtMajor(lseLoadXML, MajorFavoriteErrorTypes)).type, row.Now) << row.Stored;
  }
}

TEST(SnapshotUIDErrors, OldFilesShowTheStoredValues) {
  TSnapshotUIDError record = FilledRecord();
  // This differs from FValues on purpose: an older format must ignore it and show North and South,
  // a newer one must return it.
  record.FUserDisplayableValues = {"ignored"};
  const TBXMLNodePtr node = Saved(record, lseSaveXML);
  EXPECT_THAT(Loaded(node, lu_test::BeforeMinor(lseLoadXML, MinorFavoriteDisplayableValues)).FUserDisplayableValues,
              ElementsAre("North", "South"));
  EXPECT_THAT(Loaded(node, lu_test::AtMinor(lseLoadXML, MinorFavoriteDisplayableValues)).FUserDisplayableValues,
              ElementsAre("ignored"));
}

TEST(SnapshotUIDErrors, MergeTakesTheUnionOfValuesAndFavouritesAndKeepsTheRest) {
  TSnapshotUIDError held = FilledRecord();
  // Unsorted and with a repeated value. The merge sorts both lists and keeps each value as often
  // as the list holding it more often does: "a" occurs twice here and once in the other, so the
  // result has two, not three.
  held.FValues = {"c", "a", "a"};
  held.FUserDisplayableValues = {"C"};
  held.FavoriteIds = {1, 2};
  const TSnapshotUIDError before = held;
  TSnapshotUIDError later;
  later.ParentID = NextUID();
  later.type = fetControlError;
  later.Name = "other";
  later.MapTo = {NextUID()};
  later.FValues = {"b", "a"};
  later.FUserDisplayableValues = {"B", "A"};
  later.FavoriteIds = {2, 3};
  // Kept aside because the record is moved from in the next step.
  const TUID laterParent = later.ParentID;
  held.MergeFrom(std::move(later));
  EXPECT_EQ(held.ParentID, laterParent);
  EXPECT_THAT(held.FValues, ElementsAre("a", "a", "b", "c"));
  EXPECT_THAT(held.FUserDisplayableValues, ElementsAre("A", "B", "C"));
  EXPECT_EQ(held.FavoriteIds, (std::set<int32_t>{1, 2, 3}));
  // The parent comes from the later record, but type, name and mapping stay those of the record
  // already held.
  EXPECT_EQ(held.type, before.type);
  EXPECT_EQ(held.Name, before.Name);
  EXPECT_EQ(held.MapTo, before.MapTo);
  EXPECT_TRUE(later.FValues.empty() && later.FavoriteIds.empty());
}

}  // namespace
