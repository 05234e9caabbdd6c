#pragma once

#include "storage/document/UBXMLDocument.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// The computed result of a table item. Every member that defines the result is written by
// tofromStream, because the output hash streams the output through it: members are written one by
// one in a fixed order (maps in key order), never as raw structs with padding.
class TOutputBase {
 public:
  virtual ~TOutputBase() = default;
  virtual void tofromStream(const TLoadSave&, TStream&) {}
};

// A list of 32-bit numbers in an output: its count, then the numbers. A negative count loads as an
// empty list; the list grows as numbers arrive, so a damaged count fails at the end of the stream
// instead of allocating first.
void tofromInt32List(const TLoadSave& ls, TStream& stream, std::vector<int32_t>& list);

// The settings of a table item: what it is asked to compute. Written last into the item's node.
class TSettingsBase {
 public:
  virtual ~TSettingsBase() = default;
  virtual void tofromXML(const TLoadSave&, const TBXMLNodePtr&) {}
};

}  // namespace DudizezAzevoz
