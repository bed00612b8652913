# The D3DX 8 math library and the math that viewer code gets through MathApi.h.
# Included from viewer/CMakeLists.txt, since native builds need it too.
set(TARVEX_D3DX8_DIR ${CMAKE_CURRENT_LIST_DIR})

add_library(d3dx8_math STATIC ${TARVEX_D3DX8_DIR}/D3dx8Math.cpp)
target_include_directories(d3dx8_math PUBLIC ${TARVEX_D3DX8_DIR} ${TARVEX_D3DX8_DIR}/..)
target_link_libraries(d3dx8_math PRIVATE tarvex_warnings)

# math_api_dx<N>: what MathApi.h resolves to for a graphics generation.
add_library(math_api_dx8 INTERFACE)
target_compile_definitions(math_api_dx8 INTERFACE TARVEX_GRAPHICS_API=8)
target_link_libraries(math_api_dx8 INTERFACE d3dx8_math)
if(WIN32)
  add_library(math_api_dx9 INTERFACE)
  target_compile_definitions(math_api_dx9 INTERFACE TARVEX_GRAPHICS_API=9)
  target_include_directories(math_api_dx9 INTERFACE ${TARVEX_D3DX8_DIR}/..)
  target_link_libraries(math_api_dx9 INTERFACE d3dx9_43)
endif()

tarvex_add_gtest(d3dx8_math_tests
  SOURCES ${TARVEX_D3DX8_DIR}/tests/D3dx8MathTests.cpp
  LIBS d3dx8_math)

if(WIN32)
  # Our math and D3DX 9 side by side on the same inputs; ours sits in a
  # namespace so the two libraries' names do not meet.
  tarvex_add_gtest(d3dx8_math_vs_d3dx9_tests
    SOURCES ${TARVEX_D3DX8_DIR}/tests/D3dx8MathVsD3dx9Tests.cpp ${TARVEX_D3DX8_DIR}/D3dx8Math.cpp
    LIBS d3dx9_43)
  target_compile_definitions(d3dx8_math_vs_d3dx9_tests PRIVATE TARVEX_D3DX8_NAMESPACE=ours)
  target_include_directories(d3dx8_math_vs_d3dx9_tests PRIVATE ${TARVEX_D3DX8_DIR})
endif()
