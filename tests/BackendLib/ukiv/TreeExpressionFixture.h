#pragma once

// The tree of the tree-expression checks: fourteen records, a level without attribute, then level2,
// l3base (every value under each parent, empty nodes included) and level4 above the records.
//   level 2: a [0-7], b [8-13]
//   level 3: q [6 7], x [0], y [1 2 3], yy [], z [4 5] under a; q [12], x [11], y [8 9 10], yy [13], z [] under b
//   level 4: one node "1" under each level-3 node, with its records
//   level 5: records 6 7 0 1 2 3 4 5 12 11 8 9 10 13
// Attributes: level2, l3base, level4, A, Index, nr1, nrSorted, nr2, bo1, bo2, datum with the values of
// the check suite; l3base stands in for the switch item over it, and the aggregate attribute is left out.

#include "ukiv/KivTreeTesting.h"

namespace lu_test {

class TreeExpressionFixture : public KivTreeFixture {
 protected:
  void SetUp() override {
    using namespace DudizezAzevoz;
    KivTreeFixture::SetUp();
    Level2 = Attribute("level2", {"a", "a", "a", "a", "a", "a", "a", "a", "b", "b", "b", "b", "b", "b"});
    L3Base = Attribute("l3base", {"x", "y", "y", "y", "z", "z", "q", "q", "y", "y", "y", "x", "q", "yy"});
    Level4 = Attribute("level4", std::vector<std::string>(14, "1"));
    A = Attribute("A", {"1", "1", "2", "3", "", "2", "1", "", "1", "", "3", "", "4", "4"}, adtInteger);
    Attribute("Index", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}, adtInteger);
    Attribute("nr1", {"3.8", "3.1", "4.0", "2.5", "3.3", "", "", "", "", "", "", "", "", ""}, adtDouble);
    Attribute("nrSorted", {"3", "3", "4.0", "5.5", "6.3", "7", "8", "8", "9", "9", "10", "10", "10", "11"}, adtDouble);
    Attribute("nr2", {"2.8", "2.2", "3.5", "1.9", "2.5", "", "", "", "", "", "", "", "", ""}, adtDouble);
    Attribute("bo1", {"true", "false", "true", "true", "false", "false", "true", "true", "false", "false", "false",
                      "true", "false", "false"},
              adtBoolean);
    Attribute("bo2", {"false", "true", "true", "false", "false", "true", "true", "false", "false", "false", "true",
                      "false", "false", "true"},
              adtBoolean);
    // The dates of the check suite ("2001-1-1" ...) in the form plain attributes read.
    Attribute("datum", {"2001-01-01", "2002-02-02", "2003-03-03", "2004-04-04", "2005-05-05", "2006-06-06", "2007-07-07",
                        "2008-08-08", "2009-09-09", "2010-10-10", "2011-11-11", "2012-12-12", "", ""},
              adtDate);
    MakeView({nullptr, Level2, L3Base, Level4});
    ViewLevel(2).SortMethod = soValue;
    ViewLevel(3).AddEmptyNodes = true;
    ViewLevel(3).AddEmptyToEmpty = true;
    ViewLevel(3).SortMethod = soValue;
    ViewLevel(4).AddEmptyNodes = true;
    ViewLevel(4).SortMethod = soValue;
    Build();
    // As the render does: sort values, then renumber the levels in that order.
    Level(0).UpdateSortValue(NoDependencyTracking);
    Tree->CreateSortedTree();
  }

  DudizezAzevoz::TAttributePlain* Level2 = nullptr;
  DudizezAzevoz::TAttributePlain* L3Base = nullptr;
  DudizezAzevoz::TAttributePlain* Level4 = nullptr;
  DudizezAzevoz::TAttributePlain* A = nullptr;
};

}  // namespace lu_test
