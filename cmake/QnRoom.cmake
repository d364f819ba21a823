# qn_room(<target> SOURCES ... [LIBS ...]): one room of App, a static PIC library
# whose link list names exactly the rooms it may use.
function(qn_room target)
    cmake_parse_arguments(ROOM "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${target} STATIC ${ROOM_SOURCES})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ROOM_LIBS})
    set_property(GLOBAL APPEND PROPERTY QN_ROOMS ${target})
endfunction()
