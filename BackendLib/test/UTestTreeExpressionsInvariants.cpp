// The invariants of the tree functions: expressions that are true at every node of the levels they
// name, relating children and records, siblings, null scopes, quantifiers, sorting and unique values.
#include "test/UTestTreeExpressions.h"

#include "views/UTree.h"

namespace DudizezAzevoz::UTestTreeExpressions {

namespace {

// Pairs one expression with the levels it must hold on. CheckInvariants builds the entries through
// four small lambdas and hands each to CheckTreeAlwaysTrue. The lambdas fill the fields by
// position, and both flags are bool, so swapping their order here would still compile but exchange
// the two exclusions.
struct TInvariant {
  std::string Expression;
  // False leaves out the record level. Records have no children, so several expressions about c,
  // such as the ones comparing lastchild with maxnode, are meant for the grouping levels and the
  // root.
  bool WithRecords;
  // False leaves out level 0. The root has no parent, so "levelindex = p.levelindex + 1" has
  // nothing to compare with there. An expression that tests "levelindex = 0 or ..." guards itself
  // and can keep the root.
  bool WithRoot;
};

}  // namespace

// Most expressions relate a node to its own surroundings, but some hold for the fixture's data
// alone: A has the values 1 to 4 plus null, hence 5 unique values, and the sorted lists spell out
// all 14 records. Changing the records means changing those too. The useWhereJoin flag affects
// just the last entry.
void CheckInvariants(TTester& tester, TTree& tree, bool useWhereJoin) {
  // Whether the records level and the root take part.
  const auto all = [](std::string e) { return TInvariant{std::move(e), true, true}; };
  // Keeps the root and the grouping levels.
  const auto noRecords = [](std::string e) { return TInvariant{std::move(e), false, true}; };
  // Keeps the records, so the expression must also make sense for a record and its parent.
  const auto noRoot = [](std::string e) { return TInvariant{std::move(e), true, false}; };
  // Used for the two categorycache expressions, which compare a cached result with the same
  // expression computed directly.
  const auto inner = [](std::string e) { return TInvariant{std::move(e), false, false}; };
  // Two pairs are easy to misread. On a first node prev.1 is null and still counts as one value,
  // while prev.[1,2] is an empty list and counts 0. The nested count over earlier rows adds 0 + 1
  // + 2 = 3 for three records, the same as the series 1 + 2. Nulls sort last in both directions,
  // so the descending list is not the ascending one reversed.
  const std::vector<TInvariant> invariants = {
      all("true"),
      all("root.levelindex = 0"),
      all("levelindex >= 0"),
      all("levelindex < any(root.records).levelindex or any(records).(rownumber = Index)"),
      all("count(root.any(records).wholelevel.Index) = allrecordcount"),
      all("count(allrecords) = allrecordcount"),
      all("sum(filter(allrecords, true).1) = allrecordcount"),
      all("childcount = count(children)"),
      all("recordcount = count(records)"),
      all("sum(records.1) = count(records)"),
      noRecords("sum(c.if(isemptynode, 0, 1)) = count(c)"),
      all("count(filter(records, false)) = 0"),
      all("count(filter(records, true)) = recordcount"),
      all("count(filter(children, false)) = 0"),
      all("count(filter(children, true)) = childcount"),
      all("countempty(records) = 0"),
      all("if(prev=null, true, prev.next=self)"),
      all("prev.next=self or prev=null"),
      noRecords("if (childcount + countempty(c) = 0, lastchild  = error and maxnode(c, nodeindex) = null, "
                "maxnode(c, nodeindex) = lastchild)"),
      noRecords("if (childcount + countempty(c) = 0, firstchild = error and minnode(c, nodeindex) = null, "
                "minnode(c, nodeindex) = firstchild)"),
      all("if(prev = null, 11, prev.11) = 11"),
      all("any(records.A, -1) = null"),
      all("any(records.A, recordcount+1) = null"),
      all("if (recordcount = 0, any(records).11 = null, any(records).11 = 11)"),
      noRoot("(levelindex = p.levelindex + 1)"),
      noRecords("isemptynode = (childcount = 0)"),
      all("exists(records, true) = if (recordcount = 0, false,  true)"),
      all("exists(records, false) = false"),
      all("forall(records, true) = true"),
      all("forall(records, null) = if(recordcount = 0, true, null)"),
      all("forall(records, false) = if(recordcount = 0, true, false)"),
      all("exists(records, boolean(null)) = if(recordcount = 0, false, null)"),
      all("value = null or text(value) = categoryname"),
      all("childcount = 0 or any(c, childcount + countempty(c) - 1) = lastchild"),
      all("if(childcount = 1, firstchild = lastchild, true)"),
      all("levelindex = 0 or if(p.childcount = 1, isfirstnode and islastnode, true)"),
      all("correlation(records, A, A) in [null, 1.0]"),
      all("forall(C, var childcategory := categoryname; categoryname = childcategory)"),
      noRoot("var x := self; indexof(x, p.c) = nodeindex"),
      noRoot("isfirstnode = isfirstnode(0)"),
      inner("categorycache(sum(categoryscope.records.Index)) = sum(categoryscope.records.Index)"),
      inner("listequal(categorycache(categoryscope.unique(records.Index)), categoryscope.unique(records.Index))"),
      all("sum(records.(var x:= current; self.count(filter(records, rownumber < (x).rownumber)))) = "
          "round(sum(linseries(1, recordcount - 1)))"),
      all("levelattributedatatype = if(levelattributeuid = emptyattributeuid, null, "
          "datatype(any(root.records).attr(self.levelattributeuid)))"),
      all("count(unique(records.A)) = count(uniquerecords(records, A).1)"),
      all("count(unique(allrecords.A)) = 5"),
      all("listequal(uniquerecords(records, A), filter(records, var Record := current; not exists(self.records, "
          "(Record).A = A and (record).nodeindexinlevel > nodeindexinlevel)))"),
      noRoot("count(unique(p.records.A)) = p.count(unique(records.A))"),
      all("prev.1 = if(isfirstnode, null, 1)"),
      all("listequal(prev.[1,2] , if(isfirstnode, [], [1,2]))"),
      all("count(prev.1) = 1"),
      all("count(prev.[1,2]) = if(isfirstnode, 0, 2)"),
      noRecords("count(c.prev.1) = count(c.1)"),
      noRecords("count(c.prev.records) = count(filter(c, not islastnode).records)"),
      all("listequal(sort(root.records, double(A)       ).A, [1,1,1,1,2,2,3,3,4,4,null,null,null,null])"),
      all("listequal(sort(root.records, double(A), true ).A, [1,1,1,1,2,2,3,3,4,4,null,null,null,null])"),
      all("listequal(sort(root.records, double(A), false).A, [4,4,3,3,2,2,1,1,1,1,null,null,null,null])"),
      // A join's item comes from T1's attribute under a UID of its own.
      all(useWhereJoin ? "uid(level2) <> baseuid(uid(level2))" : "uid(level2) = baseuid(uid(level2))"),
  };
  // Every entry gets its own call, so a new invariant needs one more line in the list and its
  // flags touch no other entry.
  for (const TInvariant& invariant : invariants)
    tester.CheckTreeAlwaysTrue(tree, invariant.Expression, invariant.WithRecords, invariant.WithRoot);
}

}  // namespace DudizezAzevoz::UTestTreeExpressions
