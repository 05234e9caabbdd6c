#pragma once

// The texts by which a value map's groups of texts list the empty and the error value: no value of
// any input writes so, and the engines that meet maps only through the item framework need them too.

namespace DudizezAzevoz {

inline constexpr const char* NullClusterMarker = "LU_N_u_l_l_Cluster_#10";
inline constexpr const char* ErrorClusterMarker = "LU_E_r_r_o_r_Cluster_#10";

}  // namespace DudizezAzevoz
