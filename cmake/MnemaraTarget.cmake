# Settings every target of the project's own code shares.
function(mnemara_target_defaults target)
  # Designated initialisers name only the fields that matter; the rest take their defaults.
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wno-missing-field-initializers)
endfunction()

# One static library per layer: mnemara_layer(NAME SOURCES... [LINKS targets...])
function(mnemara_layer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_library(mnemara_${name} STATIC ${ARG_SOURCES})
  target_include_directories(mnemara_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(mnemara_${name} PUBLIC ${ARG_LINKS})
  mnemara_target_defaults(mnemara_${name})
endfunction()
