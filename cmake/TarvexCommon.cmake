# Warnings and sanitizers shared by every target of the project.
add_library(tarvex_warnings INTERFACE)
target_compile_options(tarvex_warnings INTERFACE -Wall -Wextra -Wno-unused-parameter)

if(TARVEX_SANITIZE)
  if(WIN32)
    message(FATAL_ERROR "TARVEX_SANITIZE is for the native build")
  endif()
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
  # Executables must run on a bare Windows (or Wine) with no runtime DLLs beside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()

# Native builds map '\' in paths stored inside model and spawn files; Windows opens them as they stand.
