# Profile-guided optimisation, in two passes over one build folder (the
# profiles are named after the object files): ARPK_PGO=generate builds
# instrumented programs that write profiles into ARPK_PGO_DIR when they run;
# ARPK_PGO=use builds again, optimised by those profiles. scripts/build-pgo
# runs both passes with a training walk between them. The default (empty)
# is the ordinary one-pass build. GCC only.

set(ARPK_PGO "" CACHE STRING "Profile-guided optimisation pass: empty, generate or use")
set_property(CACHE ARPK_PGO PROPERTY STRINGS "" generate use)
set(ARPK_PGO_DIR "${CMAKE_BINARY_DIR}/pgo-profiles" CACHE PATH
    "Where ARPK_PGO=generate writes its profiles and ARPK_PGO=use reads them")

# The compile flags of the pass, for the targets that set their own options
# (the bundled SQLite) as well as everything else.
set(ARPK_PGO_COMPILE_FLAGS "")
if(ARPK_PGO STREQUAL "")
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL GNU)
  message(FATAL_ERROR "ARPK_PGO needs GCC, not ${CMAKE_CXX_COMPILER_ID}")
endif()
if(ARPK_PGO STREQUAL generate)
  set(ARPK_PGO_COMPILE_FLAGS -fprofile-generate=${ARPK_PGO_DIR} -fprofile-update=single)
  add_link_options(-fprofile-generate=${ARPK_PGO_DIR})
elseif(ARPK_PGO STREQUAL use)
  if(NOT IS_DIRECTORY "${ARPK_PGO_DIR}")
    message(FATAL_ERROR "ARPK_PGO=use: no profiles in ${ARPK_PGO_DIR} (scripts/build-pgo makes them)")
  endif()
  # Code the training did not reach keeps its profile-less optimisation;
  # objects without a profile are no error.
  set(ARPK_PGO_COMPILE_FLAGS -fprofile-use=${ARPK_PGO_DIR} -fprofile-partial-training
                             -fprofile-correction -Wno-missing-profile)
else()
  message(FATAL_ERROR "ARPK_PGO is \"${ARPK_PGO}\": empty, generate or use")
endif()
add_compile_options(${ARPK_PGO_COMPILE_FLAGS})
message(STATUS "Profile-guided optimisation: ${ARPK_PGO} (${ARPK_PGO_DIR})")
