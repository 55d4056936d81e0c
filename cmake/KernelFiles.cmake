# The instruction sets each architecture has kernels for, and a check that
# every file in an architecture's kernel folder (src/<engine>/kernels/<arch>/)
# is a header or a kernel of one of them, *_<isa>.cpp: the core compiles those
# alone, and anything else there would be left out of every build without a
# word.  Checked for all architectures on every configure, whatever the target.
#   vantrel_check_kernel_files(src_dir)   fails on a stray file
# As a script (the configure test): cmake -DSRC_DIR=dir -P KernelFiles.cmake
set(VANTREL_ARCH_ISAS_x86 sse2 ssse3 avx2 avx512)
set(VANTREL_ARCH_ISAS_arm neon)

function(vantrel_check_kernel_files src_dir)
  set(stray "")
  set(rerun "")
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(rerun CONFIGURE_DEPENDS)  # a file added later configures again
  endif()
  foreach(arch IN ITEMS x86 arm)
    list(JOIN VANTREL_ARCH_ISAS_${arch} "|" isas)
    file(GLOB files LIST_DIRECTORIES false ${rerun} ${src_dir}/*/kernels/${arch}/*)
    foreach(file IN LISTS files)
      get_filename_component(name ${file} NAME)
      if(NOT name MATCHES "(\\.h|_(${isas})\\.cpp)$")
        file(RELATIVE_PATH shown ${src_dir} ${file})
        list(APPEND stray ${shown})
      endif()
    endforeach()
  endforeach()
  if(stray)
    list(JOIN stray "\n  " stray)
    message(FATAL_ERROR "Kernel folders hold files that no build compiles (a kernel is named *_<isa>.cpp, "
                        "<isa> one of x86: ${VANTREL_ARCH_ISAS_x86}; arm: ${VANTREL_ARCH_ISAS_arm}):\n  ${stray}")
  endif()
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  vantrel_check_kernel_files(${SRC_DIR})
endif()
