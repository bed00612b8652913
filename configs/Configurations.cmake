# The 23 viewer configurations. One row each:
#   name  Dx  Eff  LayerSet  Sky  Cull  Browse  Grid  PerMesh  Torch  SunCam  Speed
set(TARVEX_CONFIGURATION_TABLE
  "dx9-effect                9 1 none  1 1 1 0 0 0 0 1"
  "dx9-ffp-full              9 0 full  0 1 0 0 1 0 0 1"
  "dx9-ffp-full-grid         9 0 full  0 0 1 1 1 0 0 0"
  "dx9-ffp-bump-a            9 0 bump  0 1 0 0 1 0 0 1"
  "dx9-ffp-bump-b            9 0 bump  0 1 0 0 1 0 0 1"
  "dx9-ffp-bump-c            9 0 bump  0 1 0 0 1 1 0 1"
  "dx9-ffp-bump-grid         9 0 bump  0 0 1 1 1 0 0 0"
  "dx9-ffp-gloss             9 0 gloss 0 1 0 0 1 0 0 1"
  "dx9-ffp-gloss-grid        9 0 gloss 0 0 1 1 1 0 0 0"
  "dx9-ffp-sky               9 0 none  1 1 0 0 0 0 1 1"
  "dx9-ffp-plain-grid-split  9 0 none  0 0 1 1 1 0 0 1"
  "dx9-ffp-plain-grid        9 0 none  0 0 1 1 0 0 0 0"
  "dx8-ffp-full              8 0 full  0 1 0 0 1 0 0 1"
  "dx8-ffp-full-grid         8 0 full  0 0 1 1 1 0 0 0"
  "dx8-ffp-bump-a            8 0 bump  0 1 0 0 1 0 0 1"
  "dx8-ffp-bump-b            8 0 bump  0 1 0 0 1 0 0 1"
  "dx8-ffp-bump-c            8 0 bump  0 1 0 0 1 1 0 1"
  "dx8-ffp-bump-grid-a       8 0 bump  0 0 1 1 1 0 0 0"
  "dx8-ffp-bump-grid         8 0 bump  0 0 1 1 1 0 0 0"
  "dx8-ffp-gloss             8 0 gloss 0 1 0 0 1 0 0 1"
  "dx8-ffp-gloss-grid        8 0 gloss 0 0 1 1 1 0 0 0"
  "dx8-ffp-sky               8 0 none  1 1 0 0 1 0 1 1"
  "dx8-ffp-plain-grid-split  8 0 none  0 0 1 1 1 0 0 1"
)

set(TARVEX_CONFIGURATIONS "")
foreach(row IN LISTS TARVEX_CONFIGURATION_TABLE)
  string(REGEX REPLACE "[ ]+" ";" fields "${row}")
  list(GET fields 0 name)
  list(APPEND TARVEX_CONFIGURATIONS ${name})
  set(TARVEX_CONFIG_${name}_FIELDS ${fields})
endforeach()

set(_tarvex_layer_none 0)
set(_tarvex_layer_full 1)
set(_tarvex_layer_bump 2)
set(_tarvex_layer_gloss 3)

# tarvex_configuration_definitions(<name> <out-var>): the compile definitions of one configuration.
function(tarvex_configuration_definitions name out)
  set(f ${TARVEX_CONFIG_${name}_FIELDS})
  if(NOT f)
    message(FATAL_ERROR "unknown configuration ${name}")
  endif()
  list(GET f 1 api)
  list(GET f 2 eff)
  list(GET f 3 layers)
  list(GET f 4 sky)
  list(GET f 5 cull)
  list(GET f 6 browse)
  list(GET f 7 grid)
  list(GET f 8 permesh)
  list(GET f 9 torch)
  list(GET f 10 suncam)
  list(GET f 11 speed)
  set(${out}
    TARVEX_GRAPHICS_API=${api}
    TARVEX_EFFECT_SHADING=${eff}
    TARVEX_LAYER_SET=${_tarvex_layer_${layers}}
    TARVEX_SKY_BOX=${sky}
    TARVEX_MESH_CULLING=${cull}
    TARVEX_FOLDER_BROWSING=${browse}
    TARVEX_GROUND_GRID=${grid}
    TARVEX_PER_MESH_BUFFERS=${permesh}
    TARVEX_TORCH_LIT_LAYERS=${torch}
    TARVEX_SUN_FOLLOWS_CAMERA=${suncam}
    TARVEX_SPEED_KEYS_TO_CAMERA=${speed}
    PARENT_SCOPE)
endfunction()

# The readers differ only by MeshCulling and SkyBox: three variants serve all 23 configurations.
#   variant  Cull Sky
set(TARVEX_MODEL_VARIANTS cullsky cull grid)
set(TARVEX_MODEL_VARIANT_cullsky 1 1)
set(TARVEX_MODEL_VARIANT_cull 1 0)
set(TARVEX_MODEL_VARIANT_grid 0 0)

# tarvex_model_variant(<name> <out-var>): which reader variant a configuration links.
function(tarvex_model_variant name out)
  set(f ${TARVEX_CONFIG_${name}_FIELDS})
  list(GET f 4 sky)
  list(GET f 5 cull)
  foreach(v IN LISTS TARVEX_MODEL_VARIANTS)
    if("${TARVEX_MODEL_VARIANT_${v}}" STREQUAL "${cull};${sky}")
      set(${out} ${v} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no reader variant for ${name}")
endfunction()

# tarvex_model_variant_definitions(<variant> <out-var>)
function(tarvex_model_variant_definitions variant out)
  list(GET TARVEX_MODEL_VARIANT_${variant} 0 cull)
  list(GET TARVEX_MODEL_VARIANT_${variant} 1 sky)
  set(${out} TARVEX_MESH_CULLING=${cull} TARVEX_SKY_BOX=${sky} PARENT_SCOPE)
endfunction()
