# PNG::PNG, JPEG::JPEG and ZLIB::ZLIB for either build.
#   native:  the machine's packages (find_package).
#   Windows: the static builds that scripts/setup.sh installs into TARVEX_DEPS_PREFIX,
#            and the static zlib of the mingw sysroot (never its import library,
#            so executables need no DLL beside them).
# Safe to include from several directories: the targets are global.
include_guard(GLOBAL)

if(WIN32)
  set(TARVEX_DEPS_PREFIX "" CACHE PATH "Where scripts/setup.sh installed libpng and libjpeg for mingw")
  if(NOT TARVEX_DEPS_PREFIX OR NOT EXISTS "${TARVEX_DEPS_PREFIX}/lib/libpng16.a"
     OR NOT EXISTS "${TARVEX_DEPS_PREFIX}/lib/libjpeg.a")
    message(FATAL_ERROR "libpng/libjpeg for mingw not found under '${TARVEX_DEPS_PREFIX}': run scripts/setup.sh")
  endif()
  find_path(TARVEX_ZLIB_INCLUDE_DIR zlib.h REQUIRED)
  find_library(TARVEX_ZLIB_LIBRARY NAMES libz.a REQUIRED)

  add_library(ZLIB::ZLIB STATIC IMPORTED GLOBAL)
  set_target_properties(ZLIB::ZLIB PROPERTIES
    IMPORTED_LOCATION "${TARVEX_ZLIB_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${TARVEX_ZLIB_INCLUDE_DIR}")

  add_library(PNG::PNG STATIC IMPORTED GLOBAL)
  set_target_properties(PNG::PNG PROPERTIES
    IMPORTED_LOCATION "${TARVEX_DEPS_PREFIX}/lib/libpng16.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TARVEX_DEPS_PREFIX}/include"
    INTERFACE_LINK_LIBRARIES ZLIB::ZLIB)

  add_library(JPEG::JPEG STATIC IMPORTED GLOBAL)
  set_target_properties(JPEG::JPEG PROPERTIES
    IMPORTED_LOCATION "${TARVEX_DEPS_PREFIX}/lib/libjpeg.a"
    INTERFACE_INCLUDE_DIRECTORIES "${TARVEX_DEPS_PREFIX}/include")
else()
  find_package(ZLIB REQUIRED)
  find_package(PNG REQUIRED)
  find_package(JPEG REQUIRED)
  foreach(target ZLIB::ZLIB PNG::PNG JPEG::JPEG)
    get_target_property(global ${target} IMPORTED_GLOBAL)
    if(NOT global)
      set_target_properties(${target} PROPERTIES IMPORTED_GLOBAL TRUE)
    endif()
  endforeach()
endif()
