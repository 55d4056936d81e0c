# The core of the library as one OBJECT library at the baseline plus one
# per instruction set, gathered by an INTERFACE target `name` that brings
# all their objects and the include folders to whatever links it (the
# shared library, the tests, the benchmarks, the fuzz targets).
#   vantrel_add_core(name [OPTIONS flags...] [SOURCES extra...] [INCLUDES dirs...])
# OPTIONS are public: the core's users are compiled with them too.
function(vantrel_add_core name)
  cmake_parse_arguments(ARG "" "" "OPTIONS;SOURCES;INCLUDES" ${ARGN})
  set(src ${PROJECT_SOURCE_DIR}/src)
  vantrel_check_kernel_files(${src})
  file(GLOB_RECURSE base CONFIGURE_DEPENDS ${src}/*.cpp)
  list(FILTER base EXCLUDE REGEX "/kernels/(x86|arm)/")
  # The extended API is a layer above the core, in a library of its own.
  list(FILTER base EXCLUDE REGEX "/src/ext/")

  set(parts ${name}_base)
  add_library(${name}_base OBJECT ${base} ${ARG_SOURCES})
  foreach(isa IN LISTS VANTREL_ISAS)
    file(GLOB isa_sources CONFIGURE_DEPENDS ${src}/*/kernels/${VANTREL_ARCH}/*_${isa}.cpp)
    if(isa_sources)
      add_library(${name}_${isa} OBJECT ${isa_sources})
      target_compile_options(${name}_${isa} PRIVATE ${VANTREL_ISA_FLAGS_${isa}})
      list(APPEND parts ${name}_${isa})
    endif()
  endforeach()

  # 32-bit x86 has eight vector registers: the converter's AVX2 filter loops
  # spill far less to the stack when the scheduler weighs register pressure.
  if(VANTREL_ARCH STREQUAL "x86" AND CMAKE_SIZEOF_VOID_P EQUAL 4)
    set_source_files_properties(${src}/audio/kernels/x86/resampler_kernels_avx2.cpp
                                PROPERTIES COMPILE_OPTIONS "-fschedule-insns;-fsched-pressure")
  endif()

  add_library(${name} INTERFACE)
  foreach(part IN LISTS parts)
    target_include_directories(${part} PUBLIC ${PROJECT_SOURCE_DIR}/include ${src} ${PROJECT_SOURCE_DIR}/corvane
                                              ${ARG_INCLUDES})
    target_compile_options(${part} PUBLIC ${ARG_OPTIONS})
    target_link_libraries(${part} PUBLIC vantrel_bit_exact)
    set_target_properties(${part} PROPERTIES POSITION_INDEPENDENT_CODE ON
                                             CXX_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
    vantrel_warnings(${part})
    target_sources(${name} INTERFACE $<TARGET_OBJECTS:${part}>)
  endforeach()
  target_link_libraries(${name} INTERFACE ${name}_base)
endfunction()
