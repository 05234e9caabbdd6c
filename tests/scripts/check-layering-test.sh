#!/usr/bin/env bash
# The layering check on copies of the tree: the copy as it is passes, and each rule fails a copy
# with one include line added at the top of one file, with exactly the rule's report line.
set -euo pipefail
source_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# What the check reads.
clean="$work/clean"
mkdir -p "$clean"
for folder in BackendLib Lumora2Cpp Lumora Ostrel scripts tests bench; do cp -R "$source_root/$folder" "$clean/"; done

# One row per rule: the file to touch, the include line that it gets, the reason the check gives
# (empty: the copy still passes).
cases=(
  'Lumora2Cpp/UAssert.cpp|#include "uid/UUID.h"|the runtime library includes the back end'
  'BackendLib/text/UBase32.cpp|#include "log/ULogging.h"|the base folder text is below log'
  'BackendLib/log/ULogging.h|#include "uid/UUID.h"|the base folder log is below uid'
  'BackendLib/json/UJSONBuilder.cpp|#include "storage/UGroupedList.h"|the base folder json is below storage'
  'BackendLib/storage/arrays/UHashedArray.h|#include "database/SqlParams.h"|the base folder storage is below database'
  'BackendLib/database/UInstances.cpp|#include "service/UAuditLog.h"|the base folder database is below service'
  'BackendLib/database/UInstances.cpp|#include "../service/UAuditLog.h"|the base folder database is below service'
  'BackendLib/service/UMail.cpp|#include "tables/UTable.h"|service includes the model folder tables'
  'BackendLib/storage/document/UXMLRoutines.cpp|#include "tables/UTable.h"|'
  'BackendLib/storage/document/UXMLRoutines.cpp|#include "model/UNodeTree.h"|'
  'BackendLib/service/UMail.cpp|#include "model/UNodeTree.h"|the base folder service is below model'
  'BackendLib/model/UNodeTree.cpp|#include "merge/UThreewayMerge.h"|model includes the model folder merge'
  'BackendLib/tables/UTable.cpp|#include "model/UNodeTree.h"|'
  'BackendLib/storage/document/UXMLRoutines.cpp|#include "service/UAuditLog.h"|the base folder storage is below service'
  'BackendLib/tables/UTable.cpp|#include "CommandLine.h"|the back end includes the program'
  'BackendLib/log/ULogging.cpp|#include "PipeServer.h"|the back end includes the program'
  'BackendLib/core/UCore.cpp|#include "weblive/UWebLive.h"|the model includes the request handling'
  'BackendLib/weblive/UTabSelection.cpp|#include "weblive/UWebLive.h"|'
  'tests/BackendLib/json/UJSONBuilderTest.cpp|#include <regex>|use Boost.Regex or gmock matchers'
  'BackendLib/graphlayout/UGraphLayout.cpp|#include "attributes/UAttribute.h"|the engine graphlayout knows no item folder'
  'BackendLib/views/UView.cpp|#include "controls/UTableItemControl.h"|the engine views knows no item folder'
  'BackendLib/data/UDataCache.cpp|#include "tableitems/UTableItemTypes.def"|the table of kinds is expanded only in application'
  'BackendLib/controls/UTableItemControl.cpp|#include "tableitems/UControlTypes.def"|the table of kinds is expanded only in application'
  'BackendLib/tableitems/UTableItemPlaceholders.def|#include "tableitems/UControlTypes.def"|'
  'BackendLib/tableitems/UTableItemDummy.h|#include "tableitems/UControlTypes.def"|the table of kinds is expanded only in application'
  'BackendLib/dashboards/UDashboardItem.cpp|#include "dashboards/UDashboardItemTypes.def"|the table of kinds is expanded only in application'
  'BackendLib/tables/UMultiDataSet.cpp|#include "data/UDataCache.h"|the framework folder tables includes nothing above it'
  'BackendLib/tables/UMultiDataSet.h|#include "tableitems/UTableItemGhost.h"|tables and tableitems include each other only from .cpp files'
  'BackendLib/tables/UMultiDataSet.cpp|#include "tableitems/UTableItemGhost.h"|'
  'BackendLib/controls/UTableItemControl.cpp|#include "application/document/UApplication.h"|the model folder controls includes the application'
  'BackendLib/weblive/UTabSelection.cpp|#include "application/document/UApplication.h"|'
  'BackendLib/dashboards/UDashboard.h|#include "processmining/UMinedGraph.h"|a dashboards header includes the miner'
  'BackendLib/views/UView.h|#include "ukiv/UKiv.h"|a views header includes a ukiv header'
  'BackendLib/ukiv/UKiv.h|#include "views/UView.h"|a ukiv header includes of views only UTreeLevel.h'
  'BackendLib/ukiv/UKiv.h|#include "views/UTreeLevel.h"|'
  'Ostrel/URfcConnector.cpp|#include "uid/UUID.h"|the SAP bridge includes the back end'
  'Ostrel/URfcConnector.cpp|#include "CommandLine.h"|the SAP bridge includes the program'
  'BackendLib/ukiv/UKiv.cpp|#include "superadmin/UBugReport.h"|the engine ukiv knows no item folder'
  'BackendLib/gr32/UColorBlend.cpp|#include "ukiv/UKiv.h"|the engine gr32 is below the engine ukiv'
  'BackendLib/ukiv/UKiv.cpp|#include "gr32/UColorBlend.h"|'
  'BackendLib/processmining/UAnimationJson.cpp|#include "ukiv/UKiv.h"|the engine processmining is below the engine ukiv'
  'BackendLib/ukiv/UKiv.cpp|#include "processmining/UMinedGraph.h"|'
  'BackendLib/graphlayout/UGraphLayout.cpp|#include "processmining/UMinedGraph.h"|the engine graphlayout is below the engine processmining'
  'BackendLib/merge/UItemConflict.cpp|#include "views/UView.h"|'
  'BackendLib/attributes/UAttribute.h|#include "dataserver/UBuildActivation.h"|the item band orders attributes below dataserver'
  'BackendLib/attributes/UAttribute.h|#include "dashboards/UDashboard.h"|the item band orders attributes below dashboards'
  'BackendLib/dashboards/UDashboard.cpp|#include "attributes/UAttribute.h"|'
  'BackendLib/processmining/settings/UProcessGraphSettings.cpp|#include "controls/UFilterProcess.h"|the item band orders processmining/settings below controls'
  'BackendLib/controls/UFilterProcess.h|#include "processmining/settings/UProcessGraphSettings.h"|'
  'BackendLib/processmining/UMinedGraph.cpp|#include "processmining/settings/UProcessGraphSettings.h"|the engine processmining knows no item folder'
  'BackendLib/core/UCore.cpp|#include "superadmin/USuperAdmin.h"|the item band orders core below superadmin'
  'BackendLib/dataserver/UBuildActivation.h|#include "superadmin/USuperAdmin.h"|the item band orders dataserver below superadmin'
  'BackendLib/dataserver/UBuildActivation.h|#include "application/document/UApplication.h"|'
  'BackendLib/weblive/UTabSelection.cpp|#include "test/UTest.h"|the back end includes its built-in tests'
  'BackendLib/test/UTest.cpp|#include "weblive/UWebLive.h"|the model includes the request handling'
  'BackendLib/test/UTest.cpp|#include "superadmin/USuperAdmin.h"|'
)

# One row per rule on the lists themselves: a command run in the copy and the one line the check
# then prints.
list_cases=(
  'mkdir BackendLib/unplaced && touch BackendLib/unplaced/UUnplaced.h|check-layering: the folder BackendLib/unplaced is in no list of scripts/check-layering'
  'sed -i "s/^top_folders=(application /top_folders=(application core /" scripts/check-layering|check-layering: the folder BackendLib/core is in two lists'
  'mv Ostrel Ostrel.moved|check-layering: no folder Ostrel below <copy>'
  'echo "#include \"application/document/UApplication.h\"" >BackendLib/UProbe.h|check-layering: the file BackendLib/UProbe.h is in no folder of the lists of scripts/check-layering'
  'touch BackendLib/UProbe.cpp|check-layering: the file BackendLib/UProbe.cpp is in no folder of the lists of scripts/check-layering'
)

# Runs one row on a copy of its own and leaves "ok" or what went wrong in a file.
run_case() {
  local n=$1 file include reason copy status=0 output expected
  IFS='|' read -r file include reason <<<"${cases[n]}"
  copy="$work/copy-$n"
  exec >"$work/result-$n"
  cp -R "$clean" "$copy"
  if [[ ! -f $copy/$file ]]; then
    echo "$file: no such file in the tree"
    return
  fi
  { printf '%s\n' "$include"; cat "$copy/$file"; } >"$copy/$file.new"
  mv "$copy/$file.new" "$copy/$file"
  output="$(bash "$copy/scripts/check-layering" 2>&1)" || status=$?
  rm -rf "$copy"
  if [[ -z $reason ]]; then
    expected="check-layering: <count> include lines, layers hold"
    ((status == 0)) && [[ $output == "check-layering: "*" include lines, layers hold" ]] && echo ok && return
  else
    expected="$file:1: $include ($reason)"$'\n'"check-layering: 1 violation(s)"
    ((status == 1)) && [[ $output == "$expected" ]] && echo ok && return
  fi
  echo "$file with $include: expected \"$expected\", got (status $status): $output"
}

# Runs one row of list_cases on a copy of its own, as run_case does.
run_list_case() {
  local n=$1 command expected copy status=0 output
  IFS='|' read -r command expected <<<"${list_cases[n]}"
  copy="$work/list-$n"
  exec >"$work/list-result-$n"
  cp -R "$clean" "$copy"
  (cd "$copy" && eval "$command")
  output="$(bash "$copy/scripts/check-layering" 2>&1)" || status=$?
  expected="${expected//<copy>/$copy}"
  rm -rf "$copy"
  ((status == 1)) && [[ $output == "$expected" ]] && echo ok && return
  echo "$command: expected \"$expected\", got (status $status): $output"
}

if ! output="$(bash "$clean/scripts/check-layering" 2>&1)"; then
  echo "FAIL: the copy of the tree does not pass: $output"
  exit 1
fi
# The census: a file of the application that includes the console makes the application and the
# console, which already includes the application (a sub-folder of it), one more two-way pair.
census_count() { sed -nE 's/^check-layering: ([0-9]+) two-way folder pairs, [0-9]+ listed include lines to cut$/\1/p'; }
census_before="$(bash "$clean/scripts/check-layering" --census 2>&1 | census_count)"
census_copy="$work/census"
cp -R "$clean" "$census_copy"
{ echo '#include "superadmin/USuperAdmin.h"'; cat "$census_copy/BackendLib/application/document/UApplication.cpp"; } \
  >"$census_copy/UApplication.cpp.new"
mv "$census_copy/UApplication.cpp.new" "$census_copy/BackendLib/application/document/UApplication.cpp"
census_output="$(bash "$census_copy/scripts/check-layering" --census 2>&1)" || true
rm -rf "$census_copy"
if [[ -z $census_before || $(census_count <<<"$census_output") != $((census_before + 1)) ||
  $census_output != *$'\n'"two-way: application superadmin (1 and "*" include lines)"* ]]; then
  echo "FAIL: the census of a copy with a new two-way pair: before ${census_before:-nothing}, then: $census_output"
  exit 1
fi

for n in "${!cases[@]}"; do run_case "$n" & done
for n in "${!list_cases[@]}"; do run_list_case "$n" & done
wait
failures=0
for n in "${!cases[@]}"; do
  result="$(cat "$work/result-$n" 2>/dev/null || true)"
  [[ $result == ok ]] && continue
  echo "FAIL: ${result:-case $n (${cases[n]}) ended early}"
  failures=$((failures + 1))
done
for n in "${!list_cases[@]}"; do
  result="$(cat "$work/list-result-$n" 2>/dev/null || true)"
  [[ $result == ok ]] && continue
  echo "FAIL: ${result:-list case $n (${list_cases[n]}) ended early}"
  failures=$((failures + 1))
done
if ((failures > 0)); then
  echo "check-layering-test: $failures failure(s)"
  exit 1
fi
echo "check-layering-test: $((${#cases[@]} + ${#list_cases[@]})) cases pass"
