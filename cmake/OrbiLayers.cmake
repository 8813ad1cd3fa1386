# Keeps the dependency graph in the layer order: a target of src/<folder> may link targets of its own
# folder and of folders listed before it, never of a folder listed after it. Run once every folder
# is configured; an upward link stops the configure step and names both ends.
# `layers`: every folder, lowest first; `configured`: the folders this tree added.
function(orbi_check_layers layers configured)
    set(index 0)
    set(built "")
    foreach(folder IN LISTS layers)
        if(folder IN_LIST configured)
            get_property(targets DIRECTORY ${PROJECT_SOURCE_DIR}/src/${folder} PROPERTY BUILDSYSTEM_TARGETS)
            foreach(target IN LISTS targets)
                set(layer_of_${target} ${index})
                set(folder_of_${target} ${folder})
                list(APPEND built ${target})
            endforeach()
        endif()
        math(EXPR index "${index} + 1")
    endforeach()

    foreach(target IN LISTS built)
        get_target_property(direct ${target} LINK_LIBRARIES)
        get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
        foreach(item IN LISTS direct interface)
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
            if(DEFINED layer_of_${item} AND layer_of_${item} GREATER layer_of_${target})
                message(FATAL_ERROR "src/${folder_of_${target}}: ${target} links ${item} of "
                                    "src/${folder_of_${item}}, a higher layer")
            endif()
        endforeach()
    endforeach()
endfunction()
