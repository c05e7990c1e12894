# The sanitizer build's rules for every program it makes, included once every target exists.
#
# Every program leaves out of its leak check what the system libraries allocate while they load
# (tests/sanitizer/LoadTimeAllocations.cpp): the test program, the program itself as the tests
# and a developer start it, the fuzzer, and any program added later. Whether LeakSanitizer still
# sees a pointer to such a block depends on what else lies in memory (which plugins GStreamer
# has, for one), so a program without the rule fails now and then for a leak that is not ours.
add_library(vistrel_load_time_allocations OBJECT
    ${PROJECT_SOURCE_DIR}/tests/sanitizer/LoadTimeAllocations.cpp)
set_target_properties(vistrel_load_time_allocations PROPERTIES
    AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)

# The executables defined in `folder` and the folders below it.
function(vistrel_programs_in folder result)
    set(programs "")
    get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            list(APPEND programs ${target})
        endif()
    endforeach()
    get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
    foreach(subfolder IN LISTS subfolders)
        vistrel_programs_in(${subfolder} below)
        list(APPEND programs ${below})
    endforeach()
    set(${result} ${programs} PARENT_SCOPE)
endfunction()

vistrel_programs_in(${PROJECT_SOURCE_DIR} programs)
foreach(program IN LISTS programs)
    target_link_libraries(${program} PRIVATE vistrel_load_time_allocations)
endforeach()

# <build>/run-sanitized <program> [arguments]: runs a program of this build by hand under the
# rules the tests run it under (the sanitizers' options, GLib's plain allocations), with the
# test camera plugin of this build on GStreamer's plugin path and a registry cache of its own
# in the build folder, so that neither the tests' nor the user's is touched.
list(JOIN VISTREL_SANITIZER_ENVIRONMENT "\" \"" exports)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/run-sanitized @ONLY CONTENT [=[
#!/bin/sh
# Made by CMake (cmake/SanitizerRules.cmake): runs a program of the sanitizer build by hand as
# the tests run it. Usage: run-sanitized <program> [arguments]
export "@exports@"
export GST_REGISTRY="@CMAKE_BINARY_DIR@/gst-registry-run.bin"
export GST_PLUGIN_PATH="@CMAKE_BINARY_DIR@/gst-plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
exec "$@"
]=])
file(CHMOD ${CMAKE_BINARY_DIR}/run-sanitized
    PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
    WORLD_EXECUTE)
