# The one version of the program, the command line and the module: the project's version, with
# the commit appended when the tree is a git checkout (a valid Debian version: 0.1.0+git1a2b3c4d5e).
set(TESSALY_VERSION ${PROJECT_VERSION})
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short=10 HEAD
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR} OUTPUT_VARIABLE tessaly_commit
    RESULT_VARIABLE tessaly_git_status OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(tessaly_git_status EQUAL 0 AND tessaly_commit)
    set(TESSALY_VERSION "${PROJECT_VERSION}+git${tessaly_commit}")
    # Configure again after each commit or checkout, so that the version follows the tree.
    foreach(tessaly_git_file logs/HEAD HEAD)
      execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --path-format=absolute --git-path
        ${tessaly_git_file} WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}
        OUTPUT_VARIABLE tessaly_git_path OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(tessaly_git_path AND EXISTS ${tessaly_git_path})
        set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
          ${tessaly_git_path})
        break()
      endif()
    endforeach()
  endif()
endif()
message(STATUS "Tessaly version ${TESSALY_VERSION}")
