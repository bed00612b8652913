# The Windows archive: `cmake --build build/windows --target package` writes
# Tarvex-windows-x86_64.zip with one folder per configuration, Dravik.exe, the
# sample scene and the README. Tests, the window probe, the effect builder and
# the benchmarks stay out.
foreach(cfg IN LISTS TARVEX_CONFIGURATIONS)
  install(TARGETS viewer_${cfg} RUNTIME DESTINATION ${cfg})
endforeach()
# dx9-effect reads its effect file from the current folder: it ships beside the executable.
install(FILES ${TARVEX_EFFECT_FILE} DESTINATION dx9-effect)
install(TARGETS dravik RUNTIME DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/demo DESTINATION samples)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Tarvex)
set(CPACK_PACKAGE_FILE_NAME Tarvex-windows-x86_64)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Tarvex viewer and the Dravik spawn converter for Windows")
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
