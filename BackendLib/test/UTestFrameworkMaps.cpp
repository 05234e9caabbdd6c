// The fixture's map categories and the deterministic test values (colours, icons, fonts).
#include "UAssert.h"
#include "UStreams.h"
#include "application/document/UApplication.h"
#include "attributes/UAttributeMap.h"
#include "attributes/clustering/UCluster.h"
#include "attributes/clustering/UClusterEngine.h"
#include "gr32/UBitmap32.h"
#include "gr32/UImageToPNG.h"
#include "model/UFontSettings.h"
#include "model/UIcon.h"
#include "test/UTestFramework.h"

namespace DudizezAzevoz {

namespace {

// The category's name as the designer shows it.
std::string ShownName(TAttributeMap& map, const TCluster& cluster) {
  return cluster.GetName(map.DataType(), StandardFormatSettings);
}

// TestColor and CheckClusterColor both take the colour type from here, so the value written and
// the value expected cannot drift apart.
TLUColorType PlainColorType() { return cmCustom; }

}  // namespace

// Builds an opaque grey by repeating v in the three colour bytes. Keep v within 0 to 255: a larger
// value would spill into the neighbouring bytes when shifted. The UID and the name stay empty,
// which the colour checks rely on.
TLUColor TestColor(int32_t v) {
  const auto value = static_cast<uint32_t>(v);
  // With v = 5 the parts are 0x05, 0x0500, 0x050000 and 0xFF000000, which combine to 0xFF050505.
  return TLUColor{TUID(), std::string(), value | (value << 8) | (value << 16) | (255u << 24), PlainColorType()};
}

// Encodes v in the image size, so two icons can be told apart by width alone. v must not be
// negative.
std::unique_ptr<TIcon> TestIcon(int32_t v) {
  TBitmap32 bitmap;
  // The extra pixel keeps the image non-empty for v = 0; v = 2 gives a 3 x 3 bitmap.
  bitmap.SetSize(v + 1, v + 1);
  bitmap.Clear(0xFFFFFFFFu);
  // The icon is constructed from a stream, so the bitmap is first encoded as PNG bytes.
  TStringStream stream(ImageToPNGBytes(bitmap));
  return std::make_unique<TIcon>(stream);
}

// The colour varies with v throughout, but the name changes just for 0, 1 and 2. Any other v keeps
// the default font name and differs by colour alone.
TFontSettings TestFont(int32_t v) {
  TFontSettings font;
  font.SetColor(TestColor(v));
  if (v == 0) font.SetName("Roboto Condensed");
  if (v == 1) font.SetName("Roboto Medium");
  if (v == 2) font.SetName("Roboto Light");
  return font;
}

// Compares the two properties that TestFont sets, colour and name; other font settings play no
// part in the result.
bool SameTestFont(TFontSettings a, TFontSettings b) {
  return a.Color.Type == b.Color.Type && a.Color.UID == b.Color.UID && a.Color.Color == b.Color.Color &&
         a.Name == b.Name;
}

// An attribute of another kind makes the cast yield null, which the check reports with the map's
// name. The edit methods below pass a null application, while the check methods pass on the one
// they are given.
TAttributeMap* TTester::FindMap(TApplication* application, const std::string& mapName) {
  auto* map = dynamic_cast<TAttributeMap*>(FindAttr(application, mapName));
  Check(map != nullptr, mapName + " is not a map");
  return map;
}

// Categories are matched by the name formatted with the map's data type, so clusterName must be
// the shown text.
TCluster* TTester::FindCluster(const std::string& mapName, const std::string& clusterName, TApplication* application) {
  TAttributeMap* map = FindMap(application, mapName);
  TClusterEngine& engine = map->ClusterEngine();
  TCluster* found = nullptr;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    // The loop runs on after a hit, so with duplicate names the last category wins.
    if (ShownName(*map, *engine.Clusters(i)) == clusterName) found = engine.Clusters(i);
  }
  Check(found != nullptr, "unexpected nullptr");
  return found;
}

// Adds an empty strings category; its values come later through AddClusterStrings.
void TTester::AddMapCluster(const std::string& mapName, const std::string& clusterName) {
  TAttributeMap* map = FindMap(nullptr, mapName);
  auto cluster = std::make_unique<TStringsTypeCluster>();
  // Initialized when needed, before the name is read with the map's data type.
  if (!map->Initialized()) map->EnsureInitialized();
  cluster->SetName(clusterName, map->DataType(), StandardFormatSettings);
  // Ownership goes to the engine here, so the local pointer must not be used afterwards.
  map->ClusterEngine().AddClusterBeforeRest(std::move(cluster));
}

// Same steps as AddMapCluster with a range category, whose bounds are left for SetRangeCluster to
// fill in.
void TTester::AddRangeCluster(const std::string& mapName, const std::string& clusterName) {
  TAttributeMap* map = FindMap(nullptr, mapName);
  auto cluster = std::make_unique<TRangeTypeCluster>();
  // Initialized when needed, as for a strings category.
  if (!map->Initialized()) map->EnsureInitialized();
  cluster->SetName(clusterName, map->DataType(), StandardFormatSettings);
  map->ClusterEngine().AddClusterBeforeRest(std::move(cluster));
}

void TTester::ClearMap(const std::string& mapName) { FindMap(nullptr, mapName)->ClusterEngine().ClearClusters(); }

void TTester::DeleteMapCluster(const std::string& mapName, const std::string& clusterName) {
  TCluster* cluster = FindCluster(mapName, clusterName);
  TClusterEngine& engine = FindMap(nullptr, mapName)->ClusterEngine();
  // The engine deletes by position, so the category found by name is first turned into its index.
  const int32_t index = engine.IndexOfCluster(cluster);
  Check(index >= 0, "");
  engine.DeleteCluster(index);
}

void TTester::AddClusterStrings(const std::string& mapName, const std::string& clusterName, const std::string& value) {
  // Range and other categories have no string list; the cast gives null for them and the next
  // check reports it.
  auto* cluster = dynamic_cast<TStringsTypeCluster*>(FindCluster(mapName, clusterName));
  Check(cluster != nullptr, "cluster is not a strings type cluster");
  cluster->FUniqueStringsInCluster.Add(value);
}

void TTester::RemoveClusterString(const std::string& mapName, const std::string& clusterName,
                                  const std::string& value) {
  auto* cluster = dynamic_cast<TStringsTypeCluster*>(FindCluster(mapName, clusterName));
  Check(cluster != nullptr, "cluster is not a strings type cluster");
  // The value must already be in the category: a negative index means it was not found and must
  // not reach Delete.
  const int32_t index = cluster->FUniqueStringsInCluster.IndexOf(value);
  Check(index >= 0, "");
  cluster->FUniqueStringsInCluster.Delete(index);
}

void TTester::RenameCluster(const std::string& mapName, const std::string& clusterName, const std::string& newName) {
  // The new name is passed as a string whatever the map's data type, whereas the add methods pass
  // the map's own type.
  FindCluster(mapName, clusterName)->SetName(newName, adtString, StandardFormatSettings);
}

// Places one category directly above or below another. The word "above" selects the first case,
// and any other position text means below.
void TTester::MoveCluster(const std::string& mapName, const std::string& moved, const std::string& target,
                          const std::string& position) {
  TClusterEngine& engine = FindMap(nullptr, mapName)->ClusterEngine();
  // Both indexes are taken before anything moves, so they describe the same order.
  const int32_t to = engine.IndexOfCluster(FindCluster(mapName, target));
  const int32_t from = engine.IndexOfCluster(FindCluster(mapName, moved));
  // The destination is counted with the moved category still in its old place. For A, B, C, moving
  // A below B gives from = 0 and to = 1, so the call is MoveCluster(0, 2); "above" would pass 1.
  engine.MoveCluster(from, position == "above" ? to : to + 1);
}

void TTester::SetClusterColor(const std::string& mapName, const std::string& clusterName, int32_t v) {
  FindCluster(mapName, clusterName)->SetColor(TestColor(v));
}

void TTester::SetClusterIcon(const std::string& mapName, const std::string& clusterName, int32_t v) {
  FindCluster(mapName, clusterName)->SetIcon(TestIcon(v));
}

void TTester::CheckClusterColor(TApplication* application, const std::string& mapName, const std::string& clusterName,
                                int32_t v) {
  const TLUColor& color = FindCluster(mapName, clusterName, application)->Color;
  // TestColor is given just the low byte of v, so the expected value is a pure grey; for 0 to 255
  // the mask changes nothing.
  Check(color.Type == PlainColorType() && color.UID.empty() && color.Color == TestColor(v & 0xFF).Color, "");
}

void TTester::CheckClusterIcon(TApplication* application, const std::string& mapName, const std::string& clusterName,
                               int32_t v) {
  const std::unique_ptr<TIcon> expected = TestIcon(v);
  const TIcon* icon = FindCluster(mapName, clusterName, application)->Icon();
  // Width is enough to identify the variant, because TestIcon makes it depend on v. The null test
  // comes first, so a category without an icon fails the check instead of being dereferenced.
  Check(icon != nullptr && icon->Width() == expected->Width(), "");
}

// Flattens the map into lines and compares them in order, so both the category order and the order
// of strings within a category matter. A strings category A with x and y, followed by a range B
// from 1 to 5, gives +A, x, y, +B, min:1, max:5.
void TTester::CheckMapValues(TApplication* application, const std::string& mapName,
                             const std::vector<std::string>& expected) {
  TAttributeMap* map = FindMap(application, mapName);
  TClusterEngine& engine = map->ClusterEngine();
  std::vector<std::string> lines;
  for (int32_t i = 0; i < engine.ClusterCount(); ++i) {
    TCluster* cluster = engine.Clusters(i);
    lines.push_back("+" + ShownName(*map, *cluster));
    if (auto* strings = dynamic_cast<TStringsTypeCluster*>(cluster)) {
      for (const std::string& value : strings->FUniqueStringsInCluster.Strings()) lines.push_back(value);
    } else if (auto* range = dynamic_cast<TRangeTypeCluster*>(cluster)) {
      lines.push_back("min:" + range->FMin);
      lines.push_back("max:" + range->FMax);
    } else if (!dynamic_cast<TOtherTypeCluster*>(cluster)) {
      LU_ASSERT(false);
    }
  }
  std::string expectedText;
  std::string actualText;
  // The joined texts serve the failure message. The comparison itself uses the vectors, so a comma
  // inside a value cannot make different lists look equal.
  for (const std::string& line : expected) expectedText += (expectedText.empty() ? "" : ",") + line;
  for (const std::string& line : lines) actualText += (actualText.empty() ? "" : ",") + line;
  Check(lines == expected, "Map values not as expected: " + expectedText + " != " + actualText);
}

void TTester::SetRangeCluster(const std::string& mapName, const std::string& clusterName, int64_t minimum,
                              int64_t maximum) {
  // Converting to strings selects the text overload below, which does the lookup and the type
  // check.
  SetRangeCluster(mapName, clusterName, std::to_string(minimum), std::to_string(maximum));
}

void TTester::SetRangeCluster(const std::string& mapName, const std::string& clusterName, const std::string& minimum,
                              const std::string& maximum) {
  auto* range = dynamic_cast<TRangeTypeCluster*>(FindCluster(mapName, clusterName));
  Check(range != nullptr, "unexpected nullptr");
  range->SetMinText(minimum);
  range->SetMaxText(maximum);
}

void TTester::SetMapInput(const std::string& mapName, const std::string& inputName) {
  auto* map = dynamic_cast<TAttributeMap*>(FindAttr(mapName));
  Check(map != nullptr, mapName + " is not a map");
  TTableItem* input = FindAttr(inputName);
  Check(input != nullptr, "unexpected nullptr");
  // The input is set by pointer, which is why CheckMapInput can compare it by identity.
  map->ClusterEngine().SetInputAttribute(input);
}

void TTester::CheckMapInput(TApplication* application, const std::string& mapName, const std::string& inputName) {
  auto* map = dynamic_cast<TAttributeMap*>(FindAttr(application, mapName));
  Check(map != nullptr, mapName + " is not a map");
  // This compares pointers, not names, so the map and the input must be looked up in the same
  // application.
  Check(map->ClusterEngine().MapAttribute() == FindAttr(application, inputName), "");
}

}  // namespace DudizezAzevoz
