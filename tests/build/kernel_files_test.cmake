# The configure check of cmake/KernelFiles.cmake: the tree passes, and a
# kernel folder with a file the core would not compile fails, naming it.
#   cmake -DSOURCE_DIR=tree -DWORK_DIR=scratch -P kernel_files_test.cmake
set(check ${SOURCE_DIR}/cmake/KernelFiles.cmake)

function(run_check src expect_fail)
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC_DIR=${src} -P ${check}
                  RESULT_VARIABLE status ERROR_VARIABLE err OUTPUT_QUIET)
  if(expect_fail AND status EQUAL 0)
    message(FATAL_ERROR "${src}: a stray kernel file passed the check")
  elseif(NOT expect_fail AND NOT status EQUAL 0)
    message(FATAL_ERROR "${src}: the check failed:\n${err}")
  endif()
  set(err "${err}" PARENT_SCOPE)
endfunction()

run_check(${SOURCE_DIR}/src FALSE)

set(fake ${WORK_DIR}/kernel_files_test)
file(REMOVE_RECURSE ${fake})
foreach(file IN ITEMS video/kernels/x86/scale_sse2.cpp video/kernels/x86/scale_avx2.h
                      audio/kernels/arm/mix_neon.cpp video/kernels/mix_c.cpp)
  file(WRITE ${fake}/${file} "")
endforeach()
run_check(${fake} FALSE)

# Each of these is left out of every build: a set unknown to its folder, a
# set of the other architecture, no set at all, another kind of source.
foreach(file IN ITEMS video/kernels/x86/scale_avx.cpp video/kernels/x86/mix_neon.cpp
                      audio/kernels/arm/mix.cpp audio/kernels/x86/mix_sse2.c)
  file(WRITE ${fake}/${file} "")
  run_check(${fake} TRUE)
  if(NOT err MATCHES "${file}")
    message(FATAL_ERROR "the check failed without naming ${file}:\n${err}")
  endif()
  file(REMOVE ${fake}/${file})
endforeach()
file(REMOVE_RECURSE ${fake})
