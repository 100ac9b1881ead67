# SQLite compiled into the programs: the amalgamation that scripts/fetch-sqlite
# makes from Debian's source of the installed version (third_party/sqlite3/),
# built here with the options a program without unusual SQL can take:
#   arpk_sqlite3_st  SQLITE_THREADSAFE=0 and link-time optimisation, for the
#                    programs that start no thread (arpk_single_threaded_sqlite);
#   arpk_sqlite3_mt  SQLITE_THREADSAFE=1, for everything else (the tests run
#                    threads beside the store); only with ARPK_TESTS, since
#                    without the tests the two programs are all there is.
# The rest of the tree links `arpk_sqlite3`, which picks one of the two for the
# executable being linked. Without the amalgamation (no network to the archive
# when the setup ran, or ARPK_BUNDLED_SQLITE=OFF) `arpk_sqlite3` is the system
# library, and configuring says so.

option(ARPK_BUNDLED_SQLITE "Compile SQLite from third_party/sqlite3 (scripts/fetch-sqlite)" ON)
set(ARPK_SQLITE_DIR "${CMAKE_SOURCE_DIR}/third_party/sqlite3" CACHE PATH
    "Folder of the SQLite amalgamation (sqlite3.c, sqlite3.h, VERSION)")

add_library(arpk_sqlite3 INTERFACE)

# The executable `target` links the single-threaded SQLite: only for a
# program that starts no thread, ever.
function(arpk_single_threaded_sqlite target)
  set_property(TARGET ${target} PROPERTY ARPK_SQLITE_SINGLE_THREADED ON)
  if(ARPK_SQLITE_LTO)
    set_property(TARGET ${target} PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
  endif()
endfunction()

set(arpk_sqlite_version_file "${ARPK_SQLITE_DIR}/VERSION")
if(NOT ARPK_BUNDLED_SQLITE)
  message(STATUS "SQLite: the system library (ARPK_BUNDLED_SQLITE=OFF)")
  target_link_libraries(arpk_sqlite3 INTERFACE PkgConfig::SQLITE3)
  return()
endif()
if(NOT EXISTS "${arpk_sqlite_version_file}")
  message(WARNING "SQLite: no amalgamation in ${ARPK_SQLITE_DIR} (scripts/fetch-sqlite "
                  "makes it); building with the system library instead")
  target_link_libraries(arpk_sqlite3 INTERFACE PkgConfig::SQLITE3)
  return()
endif()
# A changed amalgamation configures again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${arpk_sqlite_version_file}")
file(STRINGS "${arpk_sqlite_version_file}" arpk_sqlite_version LIMIT_COUNT 1)
if(NOT arpk_sqlite_version STREQUAL "${SQLITE3_VERSION}" AND
   NOT arpk_sqlite_version MATCHES "^${SQLITE3_VERSION}-")
  message(WARNING "SQLite: the amalgamation is ${arpk_sqlite_version}, the system "
                  "library ${SQLITE3_VERSION}; run scripts/fetch-sqlite")
endif()
message(STATUS "SQLite: compiled in from ${ARPK_SQLITE_DIR} (Debian ${arpk_sqlite_version})")

enable_language(C)
find_package(Threads REQUIRED)

# Link-time optimisation of SQLite with the program that links it: where the
# C and C++ compilers are the same GCC or Clang, and not under the sanitizers
# (their builds are for finding faults, not for speed).
set(ARPK_SQLITE_LTO OFF)
if(CMAKE_C_COMPILER_ID STREQUAL CMAKE_CXX_COMPILER_ID AND NOT ARPK_SANITIZE AND NOT ARPK_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT arpk_ipo LANGUAGES C CXX OUTPUT arpk_ipo_output)
  if(arpk_ipo)
    set(ARPK_SQLITE_LTO ON)
  else()
    message(STATUS "SQLite: no link-time optimisation: ${arpk_ipo_output}")
  endif()
endif()

# What the store needs of SQLite and nothing more, plus Debian's own options
# that change what is written or matched (so files and queries stay as the
# system library makes them), and what the C library has (without them the
# busy handler would sleep whole seconds).
set(arpk_sqlite_definitions
  SQLITE_DEFAULT_MEMSTATUS=0 SQLITE_DQS=0 SQLITE_OMIT_DEPRECATED SQLITE_OMIT_SHARED_CACHE
  SQLITE_OMIT_PROGRESS_CALLBACK SQLITE_OMIT_LOAD_EXTENSION SQLITE_OMIT_DECLTYPE
  SQLITE_MAX_EXPR_DEPTH=0 SQLITE_USE_ALLOCA
  SQLITE_SECURE_DELETE SQLITE_LIKE_DOESNT_MATCH_BLOBS SQLITE_USE_URI=1
  SQLITE_MAX_SCHEMA_RETRY=25 SQLITE_MAX_VARIABLE_NUMBER=250000
  HAVE_USLEEP=1 HAVE_FDATASYNC=1 HAVE_GMTIME_R=1 HAVE_LOCALTIME_R=1 HAVE_ISNAN=1
  HAVE_STRCHRNUL=1 HAVE_UNISTD_H=1 HAVE_STDINT_H=1 HAVE_INTTYPES_H=1)

set(arpk_sqlite_kinds st)
if(ARPK_TESTS)
  list(APPEND arpk_sqlite_kinds mt)
endif()
foreach(kind ${arpk_sqlite_kinds})
  set(lib arpk_sqlite3_${kind})
  add_library(${lib} STATIC "${ARPK_SQLITE_DIR}/sqlite3.c")
  # Only SQLite's own flags: not the tree's warnings, sanitizers or fuzzing
  # instrumentation, which are for our code; the profile-guided pass applies.
  set_property(TARGET ${lib} PROPERTY COMPILE_OPTIONS -fno-strict-aliasing ${ARPK_PGO_COMPILE_FLAGS})
  target_include_directories(${lib} SYSTEM PUBLIC "${ARPK_SQLITE_DIR}")
  target_compile_definitions(${lib} PRIVATE ${arpk_sqlite_definitions})
  target_link_libraries(${lib} PUBLIC m)
endforeach()
target_compile_definitions(arpk_sqlite3_st PRIVATE SQLITE_THREADSAFE=0)
if(ARPK_SQLITE_LTO)
  set_property(TARGET arpk_sqlite3_st PROPERTY INTERPROCEDURAL_OPTIMIZATION ON)
endif()

target_include_directories(arpk_sqlite3 SYSTEM INTERFACE "${ARPK_SQLITE_DIR}")
if(NOT ARPK_TESTS)
  # Only arpk01 and artfile are built, and both start no thread.
  target_link_libraries(arpk_sqlite3 INTERFACE arpk_sqlite3_st)
  return()
endif()
target_compile_definitions(arpk_sqlite3_mt PRIVATE SQLITE_THREADSAFE=1)
target_link_libraries(arpk_sqlite3_mt PUBLIC Threads::Threads)
target_link_libraries(arpk_sqlite3 INTERFACE
  "$<IF:$<BOOL:$<TARGET_PROPERTY:ARPK_SQLITE_SINGLE_THREADED>>,arpk_sqlite3_st,arpk_sqlite3_mt>")
