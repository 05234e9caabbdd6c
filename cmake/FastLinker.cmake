# lld links the large test and program executables much faster than ld.bfd.
include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=lld" LUMORA_HAVE_LLD)
if(LUMORA_HAVE_LLD)
  add_link_options("-fuse-ld=lld")
endif()
