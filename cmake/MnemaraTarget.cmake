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

# The allocator of the application's process (and of what measures it). With glibc's malloc
# a free of memory another thread allocated waits for that thread's arena lock, and a thread
# allocating in a loop keeps it: the UI thread lets go of rows the database worker read (a
# deck's cards, its delegates' texts) while the worker allocates the next read, and opening a
# deck of 100,000 cards after another one waited 100-200 ms on that lock. jemalloc frees into
# the freeing thread's cache. Linked even though nothing names it, ahead of the C library.
function(mnemara_link_allocator target)
  if(MNEMARA_JEMALLOC)
    target_link_libraries(${target} PRIVATE -Wl,--push-state,--no-as-needed ${JEMALLOC_LINK_LIBRARIES}
                          -Wl,--pop-state)
  endif()
endfunction()
