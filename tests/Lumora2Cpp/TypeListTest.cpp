#include "lu/typelist.h"

#include "UAssert.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A small family: shapes made for an owner, one class that always fails to construct.
struct TOwner {
  std::string Name;
};

struct TShape {
  TOwner* Owner;
  static inline int Alive = 0;
  explicit TShape(TOwner* owner) : Owner(owner) { ++Alive; }
  virtual ~TShape() { --Alive; }
};
struct TCircle : TShape {
  using TShape::TShape;
};
struct TSquare : TShape {
  using TShape::TShape;
};
// Derived from a registered class without being registered itself.
struct TRoundedSquare : TSquare {
  using TSquare::TSquare;
};
struct TBroken : TShape {
  explicit TBroken(TOwner* owner) : TShape(owner) { throw lu::exception("cannot be made by name"); }
};

using TShapeList = lu::TypeList<TShape, TOwner*>;

const TShapeList Shapes{
    lu::StringAndType<TCircle>("Circle"),
    lu::StringAndType<TSquare>("Square"),
    lu::StringAndType<TBroken>("Broken"),
    lu::StringAndType<TCircle>("Disc"),
};
// Display names; two classes may share one.
const TShapeList ShapeHumanNames{
    lu::StringAndType<TCircle>("Round shape"),
    lu::StringAndType<TSquare>("Four corners"),
    lu::StringAndType<TBroken>("Four corners"),
    lu::StringAndType<TCircle>("Internal:Disc"),
};

TEST(TypeList, CreatesByExactNameForTheOwner) {
  TOwner owner{"view"};
  const struct {
    const char* name;
    const char* canonical;
  } rows[] = {{"Circle", "Circle"}, {"Square", "Square"}, {"Disc", "Circle"}};
  for (const auto& row : rows) {
    const lu::owning_ptr<TShape> shape = Shapes.CreateByTypeName(row.name, &owner);
    ASSERT_TRUE(shape) << row.name;
    EXPECT_EQ(shape->Owner, &owner) << row.name;
    // An alias reads as the class of the canonical name and is written back under it.
    EXPECT_EQ(Shapes.TypeNameOf(shape.get()), row.canonical) << row.name;
  }
}

TEST(TypeList, UnknownNamesAreRefused) {
  TOwner owner;
  for (const char* name : {"circle", "", "Circle ", "Triangle"}) {
    try {
      Shapes.CreateByTypeName(name, &owner);
      ADD_FAILURE() << name;
    } catch (const lu::exception& e) {
      EXPECT_EQ(std::string(e.what()), std::string("Unknown TypeName: ") + name + ", application too new/old?");
    }
  }
}

TEST(TypeList, AFailingCreatorLeavesNothingBehind) {
  TOwner owner;
  const int before = TShape::Alive;
  EXPECT_THROW(Shapes.CreateByTypeName("Broken", &owner), lu::exception);
  EXPECT_EQ(TShape::Alive, before);
}

TEST(TypeList, NamesOnlyExactlyRegisteredClasses) {
  TOwner owner;
  TRoundedSquare rounded(&owner);
  try {
    Shapes.TypeNameOf(&rounded);
    ADD_FAILURE();
  } catch (const lu::AssertionFailure& e) {
    EXPECT_THAT(e.what(), testing::HasSubstr("Type unknown"));
  }
  EXPECT_THROW(Shapes.CreateByType(&rounded, &owner), lu::AssertionFailure);

  TSquare square(&owner);
  TOwner other;
  const lu::owning_ptr<TShape> copy = Shapes.CreateByType(&square, &other);
  EXPECT_EQ(typeid(*copy), typeid(TSquare));
  EXPECT_EQ(copy->Owner, &other);
}

TEST(TypeList, HumanNamesAndThePublishedNames) {
  TOwner owner;
  TCircle circle(&owner);
  TSquare square(&owner);
  EXPECT_EQ(ShapeHumanNames.TypeNameOf(&circle), "Round shape");
  EXPECT_EQ(ShapeHumanNames.TypeNameOf(&square), "Four corners");
  EXPECT_EQ(Shapes.Names(), (std::vector<std::string>{"Circle", "Square", "Broken", "Disc"}));
}

// The start-up check of a list: a name given twice (the later entry could never be found) or an empty
// name is a broken invariant that names the list and the name.
TEST(TypeList, TheStartUpCheckRefusesRepeatedAndEmptyNames) {
  EXPECT_NO_THROW(Shapes.CheckNames("Shapes"));
  const struct {
    const char* row;
    TShapeList list;
    const char* message;
  } rows[] = {
      {"repeated",
       {lu::StringAndType<TCircle>("Circle"), lu::StringAndType<TSquare>("Circle")},
       "Shapes: name registered twice: Circle"},
      {"empty", {lu::StringAndType<TCircle>("Circle"), lu::StringAndType<TSquare>("")}, "Shapes: entry without name"},
  };
  for (const auto& row : rows) {
    testing::internal::CaptureStderr();
    try {
      row.list.CheckNames("Shapes");
      ADD_FAILURE() << row.row;
    } catch (const lu::AssertionFailure& e) {
      EXPECT_THAT(e.what(), testing::HasSubstr(row.message)) << row.row;
    }
    testing::internal::GetCapturedStderr();
  }
}

// A placeholder refuses in its member initializer, before its base is built: nothing is left alive.
struct TUnbuiltShape : TShape {
  explicit TUnbuiltShape(TOwner*) : TShape(lu::RefuseUnavailable<TOwner*>("shape", "TUnbuiltShape")) {}
};

TEST(TypeList, AnUnavailableClassIsRefusedBeforeAnythingIsBuilt) {
  const TShapeList withPlaceholder{lu::StringAndType<TUnbuiltShape>("Unbuilt")};
  TOwner owner;
  const int alive = TShape::Alive;
  try {
    withPlaceholder.CreateByTypeName("Unbuilt", &owner);
    ADD_FAILURE();
  } catch (const lu::unavailable_class& e) {
    EXPECT_STREQ(e.what(), "The shape class TUnbuiltShape is not available.");
  }
  EXPECT_EQ(TShape::Alive, alive);
}

}  // namespace
