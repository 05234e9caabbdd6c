# Writes the build's identity (branch, commit, commit date, release) into a source file, run
# at every build. The file is replaced only when its text changes, so a new commit recompiles
# this one file and nothing else.
# In: OUTPUT, SOURCE_DIR, GIT_EXECUTABLE (may be empty), BRANCH_REF (empty: the upstream of
# the checked-out branch), RELEASE_TYPE, RELEASE_STAGE, RELEASE_PATCH.

function(git_text out)
  set(text "")
  if(GIT_EXECUTABLE)
    execute_process(COMMAND "${GIT_EXECUTABLE}" -C "${SOURCE_DIR}" ${ARGN}
      OUTPUT_VARIABLE text ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      set(text "")
    endif()
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A C++ string literal's content.
function(escaped out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

git_text(hash rev-parse HEAD)
git_text(date log -1 --format=%cd --date=default HEAD)
set(ref "${BRANCH_REF}")
if(ref STREQUAL "")
  git_text(ref rev-parse --symbolic-full-name "@{upstream}")
endif()

foreach(name ref hash date)
  escaped(${name} "${${name}}")
endforeach()
escaped(type "${RELEASE_TYPE}")
escaped(stage "${RELEASE_STAGE}")
escaped(patch "${RELEASE_PATCH}")

file(WRITE "${OUTPUT}.new" "// Written by cmake/BuildConstants.cmake at every build.
#include \"service/UVersionInfo.h\"

namespace DudizezAzevoz {

const TBuildConstants& BuiltInBuildConstants() {
  static const TBuildConstants constants{\"${ref}\", \"${hash}\", \"${date}\", \"${type}\", \"${stage}\", \"${patch}\", \"linux\"};
  return constants;
}

}  // namespace DudizezAzevoz
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
