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

}  // namespace
