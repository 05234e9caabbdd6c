# ccache keyed on paths relative to the source root, so that a fresh clone in
# another folder reuses the objects of earlier builds. The sloppiness lets the
# precompiled headers of the tests and of the back-end library hit: ccache
# cannot see the macros and time macros inside a .gch, and the .gch is newer
# than the compiles that use it.
# CMake hands the header over with -include, through which ccache finds and
# hashes the .gch, so -fpch-preprocess is not needed.
# The plain and the sanitizer builds together fill ccache's default 5 GB, after
# which every run would evict the objects the next one needs; 20 GB leaves room.
find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(_ccache_launcher
      ${CMAKE_COMMAND} -E env
      CCACHE_BASEDIR=${CMAKE_SOURCE_DIR}
      CCACHE_NOHASHDIR=true
      CCACHE_MAXSIZE=20G
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      ${CCACHE_PROGRAM})
  set(CMAKE_C_COMPILER_LAUNCHER ${_ccache_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_ccache_launcher})
endif()
# Paths in objects and in __FILE__ do not depend on where the clone lies.
add_compile_options("-ffile-prefix-map=${CMAKE_SOURCE_DIR}/=")
