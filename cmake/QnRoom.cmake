# Rooms and what each may use. A room's own folder is its include root only for
# itself; the rooms it names are the only ones its sources may include, which
# tests/rooms/include_check.py verifies against the declarations written here.

# qn_room_declare(<target> DIR <folder> [USES ...]): records that the sources under
# <folder> belong to <target> and may include the rooms in USES (names that are not
# rooms, such as Qt6::Core, are ignored by the check).
function(qn_room_declare target)
    cmake_parse_arguments(DECL "" "DIR" "USES" ${ARGN})
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${DECL_DIR})
    list(JOIN DECL_USES "," uses)
    set_property(GLOBAL APPEND PROPERTY QN_ROOM_DECLARATIONS "${target}|${dir}|${uses}")
endfunction()

# qn_room(<target> SOURCES ... [LIBS ...] [DIR <folder>]): one room of App, a static
# PIC library. LIBS names the rooms it may use (linked privately: a room passes on
# none of its own dependencies) and the outside libraries its headers need (passed
# on). DIR is the room's folder when it is not the calling CMakeLists.txt's own.
function(qn_room target)
    cmake_parse_arguments(ROOM "" "DIR" "SOURCES;LIBS" ${ARGN})
    if(NOT ROOM_DIR)
        set(ROOM_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    add_library(${target} STATIC ${ROOM_SOURCES})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    foreach(lib ${ROOM_LIBS})
        if(lib MATCHES "^(qn_|quillnest-)")
            target_link_libraries(${target} PRIVATE ${lib})
        else()
            target_link_libraries(${target} PUBLIC ${lib})
        endif()
    endforeach()
    set_property(GLOBAL APPEND PROPERTY QN_ROOMS ${target})
    qn_room_declare(${target} DIR ${ROOM_DIR} USES ${ROOM_LIBS})
endfunction()

# Writes the declarations for the include check; called once, after every room.
function(qn_write_room_declarations file)
    get_property(decls GLOBAL PROPERTY QN_ROOM_DECLARATIONS)
    list(JOIN decls "\n" body)
    file(CONFIGURE OUTPUT ${file} CONTENT "${body}\n")
endfunction()
