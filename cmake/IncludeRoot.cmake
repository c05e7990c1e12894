# vistrel_include_root(<target> <folder>): the headers of the layer in <folder> are included as
# "<folder>/<Name>.h" through an include root of the target's own, which holds a link to that
# folder and nothing else. A file sees only the layers its target uses, so a header of a layer
# that is not declared fails to compile, as an undeclared use of its code fails to link.
function(vistrel_include_root target folder)
    set(root ${CMAKE_BINARY_DIR}/include/${target})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
