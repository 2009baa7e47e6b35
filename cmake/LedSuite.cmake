# Helpers shared by every folder's CMakeLists.txt.
#
# ledsuite_library(<target> [SHARED] LINK <deps...>)
#   A library from every .cpp file directly in the calling folder. Headers are
#   included by their path from the repository root ("platform/core/stream.h").
# ledsuite_tests(<target> LINK <deps...>)
#   One GoogleTest program from every .cpp file in <folder>/tests, registered with ctest.
#   Tests find their fixtures through the LEDSUITE_TEST_DATA define (<folder>/tests/data).
# ledsuite_discover_tests(<target>)
#   Registers the tests of a GoogleTest program made otherwise, with the same environment.

function(ledsuite_library target)
  cmake_parse_arguments(ARG "SHARED" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
  target_link_libraries(${target} PUBLIC ${ARG_LINK})
endfunction()

function(ledsuite_tests target)
  if(NOT LEDSUITE_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${target} ${sources})
  target_link_libraries(${target} PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    LEDSUITE_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
    LEDSUITE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  ledsuite_discover_tests(${target})
endfunction()

# ledsuite_discover_tests(<target>)
#   Registers a GoogleTest program's tests with ctest, with the test environment (offscreen Qt;
#   in a sanitized build the sanitizers' options too).
function(ledsuite_discover_tests target)
  gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(LEDSUITE_SANITIZE)
    # Qt pulls in libgomp, whose constructor allocates; when a test unloads a module that
    # brought it, LeakSanitizer reports those blocks from a module it can no longer name, so
    # no suppression can match them. Loaded with the test program, libgomp stays.
    target_link_options(${target} PRIVATE -Wl,--push-state,--no-as-needed,-lgomp,--pop-state)
    # The sanitizers' options join the environment once ctest knows the discovered tests.
    set(env "QT_QPA_PLATFORM=offscreen"
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp"
      "UBSAN_OPTIONS=print_stacktrace=1")
    set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}_sanitizer_environment.cmake")
    file(WRITE ${script} "if(${target}_TESTS)\n"
      "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT \"${env}\")\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
  endif()
endfunction()

# Installation. The programs look for their files beside themselves (the configuration
# tool's module table and skin, the sign software's config.ini), so each installed program
# lives in the suite's own folder with those files, and bin/ links to it.
include(GNUInstallDirs)
set(LEDSUITE_INSTALL_PROGRAM_DIR ${CMAKE_INSTALL_LIBDIR}/ledsuite)

# ledsuite_install_program(<target>)
#   Installs a program into the suite's folder and links it from bin/ by its name.
function(ledsuite_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${LEDSUITE_INSTALL_PROGRAM_DIR})
  # Relative, so the link holds wherever the prefix is staged (DESTDIR).
  file(RELATIVE_PATH link_target /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${LEDSUITE_INSTALL_PROGRAM_DIR}/${target})
  install(CODE "
    set(link \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")
    message(STATUS \"Installing: \${link} -> ${link_target}\")
    file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
    file(CREATE_LINK \"${link_target}\" \"\${link}\" SYMBOLIC)
    # The manifest names files as installed, without DESTDIR.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${target}\")")
endfunction()
