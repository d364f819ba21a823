# qn_message_catalogue(<target> CLASS <Name> MESSAGES <dir> OUTPUT <path stem> [FALLBACK_ENGLISH])
# Generates the typed catalogue <Name> from the JSON message files under <dir> and
# adds it to <target>. The header lands at <build>/generated/<path stem>.h, so it is
# included as "<path stem>.h" by the rooms that reach <target>. Bad data (a missing message, a placeholder that does
# not match) fails the build with the file and key named.
include_guard(GLOBAL)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Cache entries, since the guard lets only the first includer's scope see the module's
# own variables and the imported interpreter target.
set(QN_PYTHON ${Python3_EXECUTABLE} CACHE INTERNAL "")
set(QN_CATALOGUE_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/generate_catalogue.py CACHE INTERNAL "")

function(qn_message_catalogue target)
    cmake_parse_arguments(CAT "FALLBACK_ENGLISH" "CLASS;MESSAGES;OUTPUT" "" ${ARGN})
    set(fallback)
    if(CAT_FALLBACK_ENGLISH)
        set(fallback --fallback-english)
    endif()
    file(GLOB_RECURSE data CONFIGURE_DEPENDS ${CAT_MESSAGES}/*.json)
    set(root ${PROJECT_BINARY_DIR}/generated)
    set(header ${root}/${CAT_OUTPUT}.h)
    set(source ${root}/${CAT_OUTPUT}.cpp)
    add_custom_command(
        OUTPUT ${header} ${source}
        COMMAND ${QN_PYTHON} ${QN_CATALOGUE_GENERATOR}
            --class ${CAT_CLASS} --messages ${CAT_MESSAGES}
            --include ${CAT_OUTPUT}.h --header ${header} --source ${source} ${fallback}
        DEPENDS ${QN_CATALOGUE_GENERATOR} ${data}
        COMMENT "Generating the ${CAT_CLASS} catalogue"
        VERBATIM)
    set_source_files_properties(${header} ${source} PROPERTIES SKIP_AUTOMOC ON SKIP_AUTOUIC ON)
    target_sources(${target} PRIVATE ${header} ${source})
    qn_room_generated(${header})
    set_property(GLOBAL APPEND PROPERTY QN_CATALOGUE_DIRS "${CAT_CLASS}=${CAT_MESSAGES}")
endfunction()
