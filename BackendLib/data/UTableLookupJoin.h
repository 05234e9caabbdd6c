#pragma once

#include "tables/joins/UTableLookupInfo.h"

#include <cstdint>
#include <string>
#include <vector>

// The lookup paths of a join as the join table shows them: its join items decide which attribute of
// a leaf a name reaches.

namespace DudizezAzevoz {

class TTable;
class TTableItem;
class TTableJoin;

// The attribute of a leaf table that name reaches from entry startIndex, with the leaf's index in
// leafIndex (written only when an attribute is found, and for a leaf start). Candidates are the tables
// the leaves may name; a leaf whose table is not among them finds nothing. Names compare ignoring
// ASCII letter case; throws AmbiguityError when both children of a join answer alike.
// With a join table (one whose root is no union), a leaf answers only what the join shows: a private
// attribute, and a public one whose join item along that leaf is hidden, find nothing, so the other side
// of a join may answer alone. A public attribute without a join item along the leaf is the assertion
// "invalid cast: wrong type or null".
TTableItem* FindLookupAttribute(const TTableJoin* join, const std::vector<TTable*>& candidates,
                                const TTableLookupInfo& info, int32_t startIndex, const std::string& name,
                                int32_t& leafIndex);

// The shortest text by which attribute, an attribute of the table of leaf, is found again from start (the
// root when null): the path prefix relative to start with components dropped while the same attribute
// through the same leaf still answers, those labelled "?" first. Temporary attributes of other uses keep
// the full relative prefix. With a join table (start must then be the root, assertion "StartIndex == 0")
// a name also has to reach, in the join table's own search, a visible join item of the attribute: a name
// that the join answers with one of its own attributes is not shortened to. A full name that the join
// does not answer so is the assertion "TestIndex == LeafIndex && TestAttr == OrigAttr".
std::string GetLookupName(const std::vector<TTable*>& candidates, const TTableLookupInfo& info,
                          const TTableLookupPathEntry* start, const TTableLookupPathEntry& leaf,
                          const TTableItem& attribute, const TTableJoin* join = nullptr);

}  // namespace DudizezAzevoz
