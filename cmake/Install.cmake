# cmake --install: the header, the two libraries, a CMake package
# (find_package(Vantrel) gives Vantrel::vantrel and Vantrel::corvane) and a
# pkg-config file.  On Windows the import libraries installed are the ones
# made from the import .def files with dlltool -k (decorated stdcall symbols,
# undecorated import names); the linker's own --out-implib carries names
# without @n that a stdcall caller cannot link against.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VANTREL_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/Vantrel)

install(FILES ${PROJECT_SOURCE_DIR}/include/vantrel.h ${PROJECT_SOURCE_DIR}/corvane/corvane.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT Development)
# The documentation and the example hosts keep the source tree's relative
# layout, so that the links between them hold; the examples' CMakeLists.txt
# builds them against the installed package.
install(FILES ${PROJECT_SOURCE_DIR}/docs/api.md DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT Development)
file(GLOB VANTREL_EXAMPLE_SOURCES ${PROJECT_SOURCE_DIR}/examples/*.c ${PROJECT_SOURCE_DIR}/examples/*.h)
install(FILES ${VANTREL_EXAMPLE_SOURCES} ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT Development)
# The player is a Linux program here: its sources go with the native SDK.
if(NOT WIN32)
  file(GLOB VANTREL_PLAYER_SOURCES ${PROJECT_SOURCE_DIR}/examples/player/*.c ${PROJECT_SOURCE_DIR}/examples/player/*.h)
  install(FILES ${VANTREL_PLAYER_SOURCES} ${PROJECT_SOURCE_DIR}/examples/player/CMakeLists.txt
          DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/player COMPONENT Development)
endif()

if(WIN32)
  # The DLLs only: their linker-made import libraries are not installed.
  install(TARGETS vantrel corvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)

  # Import libraries for MinGW clients, made in their own folder so that the
  # member and symbol names carry no path of this build.
  set(sdk_lib ${CMAKE_BINARY_DIR}/sdk-lib)
  set(sdk_implibs)
  foreach(pair IN ITEMS "vantrel;${VANTREL_IMPORT_DEF};Vantrel" "corvane;${CORVANE_IMPORT_DEF};Corvane")
    list(GET pair 0 name)
    list(GET pair 1 def)
    list(GET pair 2 dll)
    add_custom_command(OUTPUT ${sdk_lib}/lib${name}.dll.a ${sdk_lib}/${dll}.def
      COMMAND ${CMAKE_COMMAND} -E make_directory ${sdk_lib}
      COMMAND ${CMAKE_COMMAND} -E copy ${def} ${sdk_lib}/${dll}.def
      COMMAND ${CMAKE_DLLTOOL} -k -d ${dll}.def -l lib${name}.dll.a
      WORKING_DIRECTORY ${sdk_lib}
      DEPENDS ${def}
      COMMENT "MinGW import library lib${name}.dll.a for ${dll}.dll")
    list(APPEND sdk_implibs ${sdk_lib}/lib${name}.dll.a ${sdk_lib}/${dll}.def)
    install(FILES ${sdk_lib}/lib${name}.dll.a ${sdk_lib}/${dll}.def
            DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  endforeach()

  # Import libraries for the Microsoft toolchain, where Debian's llvm-dlltool
  # is at hand: the same .def, the target's machine, -k for the undecorated
  # names.
  find_program(VANTREL_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
  if(VANTREL_LLVM_DLLTOOL)
    foreach(dll IN ITEMS Vantrel Corvane)
      add_custom_command(OUTPUT ${sdk_lib}/${dll}.lib
        COMMAND ${VANTREL_LLVM_DLLTOOL} -m ${VANTREL_LLVM_MACHINE} -k -d ${dll}.def -l ${dll}.lib
        WORKING_DIRECTORY ${sdk_lib}
        DEPENDS ${sdk_lib}/${dll}.def
        COMMENT "Microsoft-style import library ${dll}.lib")
      list(APPEND sdk_implibs ${sdk_lib}/${dll}.lib)
      install(FILES ${sdk_lib}/${dll}.lib DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
    endforeach()
  else()
    message(STATUS "llvm-dlltool not found: no Microsoft-style import libraries in the install")
  endif()
  add_custom_target(vantrel_sdk_implibs ALL DEPENDS ${sdk_implibs})

  set(VANTREL_PKG_VANTREL_LOCATION "\${_vantrel_prefix}/${CMAKE_INSTALL_BINDIR}/Vantrel.dll")
  set(VANTREL_PKG_VANTREL_IMPLIB "\${_vantrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libvantrel.dll.a")
  set(VANTREL_PKG_CORVANE_LOCATION "\${_vantrel_prefix}/${CMAKE_INSTALL_BINDIR}/Corvane.dll")
  set(VANTREL_PKG_CORVANE_IMPLIB "\${_vantrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libcorvane.dll.a")
else()
  # libvantrel.so.1 finds libcorvane.so.1 beside it wherever the prefix lies.
  # The versioned files and their SONAME links are the run time; the bare
  # .so links, for the linker, the development part.
  set_target_properties(vantrel PROPERTIES INSTALL_RPATH "\$ORIGIN")
  install(TARGETS vantrel corvane LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
          NAMELINK_COMPONENT Development)
  # The package points at the SONAME links, the names the loader looks for
  # (and what a host that copies Vantrel_RUNTIME_FILES beside it needs).
  set(VANTREL_PKG_VANTREL_LOCATION
      "\${_vantrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libvantrel.so.${PROJECT_VERSION_MAJOR}")
  set(VANTREL_PKG_VANTREL_IMPLIB "")
  set(VANTREL_PKG_CORVANE_LOCATION
      "\${_vantrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libcorvane.so.${PROJECT_VERSION_MAJOR}")
  set(VANTREL_PKG_CORVANE_IMPLIB "")
endif()

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/VantrelConfig.cmake.in
  ${CMAKE_BINARY_DIR}/VantrelConfig.cmake
  INSTALL_DESTINATION ${VANTREL_INSTALL_CMAKEDIR}
  NO_SET_AND_CHECK_MACRO NO_CHECK_REQUIRED_COMPONENTS_MACRO)
# The version is 1.0.0.2; a host asking for 1.0 gets it, one asking for 2 does not.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/VantrelConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/VantrelConfig.cmake ${CMAKE_BINARY_DIR}/VantrelConfigVersion.cmake
        DESTINATION ${VANTREL_INSTALL_CMAKEDIR} COMPONENT Development)

# Relocatable: the prefix is found from the .pc file's own folder, so the
# tree may be installed with --prefix anywhere or unpacked from an archive.
file(RELATIVE_PATH VANTREL_PC_UP /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" VANTREL_PC_UP "${VANTREL_PC_UP}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantrel.pc.in ${CMAKE_BINARY_DIR}/vantrel.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vantrel.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT Development)

# ---- The extended API: VantrelExt.dll / libvantrel_ext.so -------------------
# Kept as one block of its own.  Installs vantrel_ext.h, the library, its
# import libraries on Windows (cdecl names: the .def as it is, no -k),
# lib/cmake/Vantrel/VantrelExt.cmake (Vantrel::vantrel_ext, which
# VantrelConfig.cmake includes) and vantrel_ext.pc.
install(FILES ${PROJECT_SOURCE_DIR}/include/vantrel_ext.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
        COMPONENT Development)
if(WIN32)
  install(TARGETS vantrel_ext RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT Runtime)
  set(ext_lib ${CMAKE_BINARY_DIR}/sdk-lib)
  set(ext_outputs ${ext_lib}/libvantrel_ext.dll.a ${ext_lib}/VantrelExt.def)
  add_custom_command(OUTPUT ${ext_lib}/libvantrel_ext.dll.a ${ext_lib}/VantrelExt.def
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ext_lib}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/src/ext/vantrel_ext.def ${ext_lib}/VantrelExt.def
    COMMAND ${CMAKE_DLLTOOL} -d VantrelExt.def -l libvantrel_ext.dll.a
    WORKING_DIRECTORY ${ext_lib}
    DEPENDS ${PROJECT_SOURCE_DIR}/src/ext/vantrel_ext.def
    COMMENT "MinGW import library libvantrel_ext.dll.a for VantrelExt.dll")
  if(VANTREL_LLVM_DLLTOOL)
    add_custom_command(OUTPUT ${ext_lib}/VantrelExt.lib
      COMMAND ${VANTREL_LLVM_DLLTOOL} -m ${VANTREL_LLVM_MACHINE} -d VantrelExt.def -l VantrelExt.lib
      WORKING_DIRECTORY ${ext_lib}
      DEPENDS ${ext_lib}/VantrelExt.def
      COMMENT "Microsoft-style import library VantrelExt.lib")
    list(APPEND ext_outputs ${ext_lib}/VantrelExt.lib)
  endif()
  add_custom_target(vantrel_ext_sdk_implibs ALL DEPENDS ${ext_outputs})
  install(FILES ${ext_outputs} DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Development)
  set(VANTREL_PKG_EXT_LOCATION "\${_vantrel_prefix}/${CMAKE_INSTALL_BINDIR}/VantrelExt.dll")
  set(VANTREL_PKG_EXT_IMPLIB "\${_vantrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libvantrel_ext.dll.a")
else()
  set_target_properties(vantrel_ext PROPERTIES INSTALL_RPATH "\$ORIGIN")
  install(TARGETS vantrel_ext LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT Runtime
          NAMELINK_COMPONENT Development)
  set(VANTREL_PKG_EXT_LOCATION
      "\${_vantrel_prefix}/${CMAKE_INSTALL_LIBDIR}/libvantrel_ext.so.${VANTREL_EXT_VERSION_MAJOR}")
  set(VANTREL_PKG_EXT_IMPLIB "")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/VantrelExt.cmake.in ${CMAKE_BINARY_DIR}/VantrelExt.cmake @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/VantrelExt.cmake DESTINATION ${VANTREL_INSTALL_CMAKEDIR} COMPONENT Development)
configure_file(${PROJECT_SOURCE_DIR}/cmake/vantrel_ext.pc.in ${CMAKE_BINARY_DIR}/vantrel_ext.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/vantrel_ext.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT Development)
# ---- end of the extended API -------------------------------------------------
