/*
 * Checks the pair of an original attribute and its path: how it is constructed, and how it is read
 * from and written to XML for different format versions. The loading cases build a node by hand in
 * the older form, where the path is bare UID text. The last part saves a pair in the current form
 * and reads that same node back under two version sets.
 */
#include "tableitems/UOriginalAttribute.h"

#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"

#include <gtest/gtest.h>

#include <string>

namespace DudizezAzevoz {
namespace {

// A load or save context of one major version without extra versions.
TLoadSave Context(TLoadSaveEnum mode, int32_t major) {
  return TLoadSave(mode, TVersionSet(major, {}), ApplicationCurrentMinorVersion);
}

TEST(OriginalAttribute, ConstructedWithAnEmptyPathName) {
  TTableItemRef attribute;
  attribute.UID = TUID(1, 2);
  attribute.Name = "A";
  const TOriginalAttribute pair(attribute, TUID(3, 4));
  EXPECT_EQ(pair.Attribute, attribute);
  EXPECT_EQ(pair.Path.UID, TUID(3, 4));
  EXPECT_EQ(pair.Path.Name, "");
  const TOriginalAttribute empty;
  // A default pair has no UID on either side.
  EXPECT_TRUE(empty.Attribute.UID.empty() && empty.Path.UID.empty());
}

TEST(OriginalAttribute, OlderPathFormIsReadAndTheCurrentFormWritten) {
  const TUID path(0x10, 0x20);
  const struct {
    const char* name;
    int32_t major;
    // Format versions that count as supported in addition to the major one.
    std::set<int32_t> extra;
    TUID expected;
    TUID attribute;
  } cases[] = {
      {"BareUIDText", 89, {}, path, TUID(1, 2)},
      // Such old data named its attributes instead.
      {"BeforeStableUIDs", 27, {}, TUID(), TUID()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto node = MakeBXMLNode("Original");
    node->GetOrAddChild("Attribute")->GetOrAddChild("UID")->SetValue(TUID(1, 2).ToString());
    // The older form: the UID is the text of the Path node itself, while the attribute above has a
    // UID child.
    node->GetOrAddChild("Path")->SetValue(path.ToString());
    TOriginalAttribute pair;
    // The older form carries no path name, so a name set beforehand shows that loading leaves it
    // alone.
    pair.Path.Name = "kept";
    pair.tofromXML(TLoadSave(lseLoadXML, TVersionSet(c.major, c.extra), ApplicationCurrentMinorVersion), node);
    // For version 27 both UIDs stay empty even though the node holds values for them.
    EXPECT_EQ(pair.Attribute.UID, c.attribute);
    EXPECT_EQ(pair.Path.UID, c.expected);
    EXPECT_EQ(pair.Path.Name, "kept");
  }

  // Saved again, the pair has the reference form, which version 90 reads (also as an extra version).
  TOriginalAttribute pair(TTableItemRef{{TUID(1, 2), ""}}, path);
  auto saved = MakeBXMLNode("Original");
  pair.tofromXML(Context(lseSaveXML, CurrentMajorFormatVersion), saved);
  // The reference form is recognised by the UID child below Path.
  ASSERT_TRUE(saved->FindChild("Path")->FindChild("UID"));
  // The second set has major version 80 but lists 90 as an extra, which is enough for the
  // reference form to be read.
  for (const TVersionSet& version : {TVersionSet(90, {}), TVersionSet(80, {90})}) {
    TOriginalAttribute back;
    back.tofromXML(TLoadSave(lseLoadXML, version, ApplicationCurrentMinorVersion), saved);
    EXPECT_EQ(back.Path.UID, path);
    EXPECT_EQ(back.Attribute.UID, TUID(1, 2));
  }
}

}  // namespace
}  // namespace DudizezAzevoz
