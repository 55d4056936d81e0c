# Compile flags that keep results identical on every build and processor,
# as an interface every target of ours links.  The order of float
# operations is behaviour: no contraction into FMA (GCC contracts by
# default on ARM, and inside AVX2+FMA code on x86), and never -ffast-math.
# 32-bit x86 must not use x87 extended precision.
add_library(vantrel_bit_exact INTERFACE)
target_compile_options(vantrel_bit_exact INTERFACE -ffp-contract=off)

set(VANTREL_ARCH generic)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(i.86|x86)$")
  set(VANTREL_ARCH x86)
  target_compile_options(vantrel_bit_exact INTERFACE -march=pentium4 -mtune=generic -msse2 -mfpmath=sse)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(VANTREL_ARCH x86)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64|ARM64)$")
  set(VANTREL_ARCH arm)
endif()

# The instruction sets this architecture has kernels for (the lists are in
# KernelFiles.cmake), and the flags of each; a kernel file
# src/<engine>/kernels/<arch>/*_<isa>.cpp is compiled with its set's flags
# alone, everything else at the baseline.
include(${CMAKE_CURRENT_LIST_DIR}/KernelFiles.cmake)
if(VANTREL_ARCH STREQUAL "x86")
  set(VANTREL_ISAS ${VANTREL_ARCH_ISAS_x86})
  set(VANTREL_ISA_FLAGS_sse2 -msse2)
  set(VANTREL_ISA_FLAGS_ssse3 -mssse3)
  set(VANTREL_ISA_FLAGS_avx2 -mavx2)
  # GCC 12's AVX-512 headers start some conversions from an undefined
  # vector and warn of it wherever they are inlined.
  set(VANTREL_ISA_FLAGS_avx512 -mavx2 -mavx512f -mavx512bw
      $<$<CXX_COMPILER_ID:GNU>:-Wno-uninitialized> $<$<CXX_COMPILER_ID:GNU>:-Wno-maybe-uninitialized>)
elseif(VANTREL_ARCH STREQUAL "arm")
  set(VANTREL_ISAS ${VANTREL_ARCH_ISAS_arm})
  set(VANTREL_ISA_FLAGS_neon "")  # part of the AArch64 baseline
else()
  set(VANTREL_ISAS "")
endif()

function(vantrel_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
