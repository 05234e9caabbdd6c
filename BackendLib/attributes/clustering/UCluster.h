#pragma once

#include "lu/typelist.h"
#include "uid/UUID.h"

namespace DudizezAzevoz {

// One cluster of the values of a map attribute; the kinds say which values it takes.
class TCluster : public TMixinUID {
 public:
  TCluster() = default;
  TCluster(const TCluster&) = delete;
  TCluster& operator=(const TCluster&) = delete;
  virtual ~TCluster();
};

// The cluster kinds by registered name; the creators take nothing.
using TClusterTypeList = lu::TypeList<TCluster>;

// The program's cluster kinds, built and checked once at start-up from UClusterTypes.def.
const TClusterTypeList& ClusterRegistry();

}  // namespace DudizezAzevoz
