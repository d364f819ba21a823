# Rooms and what each may use. A room's sources see, on their include path, only their
# own folder and the folders of the rooms they reach through the rooms they name: the
# build gives each room a tree of links to exactly those folders (and to their
# generated headers), never the source root, so a wrong-way include does not compile.
# tests/rooms/include_check.py checks every include against the same declarations.

set(QN_ROOM_INCLUDES ${PROJECT_BINARY_DIR}/room_includes)

# qn_room_includes(<target> [ROOM <room>]): compiles <target> against the include tree
# of <room> (the target itself unless given), which qn_write_room_declarations fills.
function(qn_room_includes target)
    cmake_parse_arguments(INC "" "ROOM" "" ${ARGN})
    if(NOT INC_ROOM)
        set(INC_ROOM ${target})
    endif()
    target_include_directories(${target} PRIVATE ${QN_ROOM_INCLUDES}/${INC_ROOM}/source
                                                 ${QN_ROOM_INCLUDES}/${INC_ROOM}/generated)
endfunction()

# qn_room_declare(<target> DIR <folder> [USES ...]): records that the sources under
# <folder> belong to <target> and may include the rooms in USES (names that are not
# rooms, such as Qt6::Core, are ignored), and compiles <target> against that tree.
function(qn_room_declare target)
    cmake_parse_arguments(DECL "" "DIR" "USES" ${ARGN})
    file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${DECL_DIR})
    list(JOIN DECL_USES "," uses)
    set_property(GLOBAL APPEND PROPERTY QN_ROOM_DECLARATIONS "${target}|${dir}|${uses}")
    qn_room_includes(${target})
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

# qn_room_generated(<header>...): records headers that a custom command of the calling
# folder writes under <build>/generated. The rooms see them through their include
# trees, and a compiler names a header by the path it found it at, so the build must
# know each tree's path as the command's too; qn_write_room_declarations sees to that.
function(qn_room_generated)
    set_property(GLOBAL APPEND PROPERTY QN_ROOM_GENERATED ${ARGN})
endfunction()

# The room whose folder holds <rel> most closely ("" when none does).
function(_qn_room_owner out rel)
    set(best "")
    set(best_length -1)
    foreach(room ${_qn_all_rooms})
        set(folder ${_qn_dir_${room}})
        string(LENGTH "${folder}" length)
        if((rel STREQUAL folder OR rel MATCHES "^${folder}/") AND length GREATER best_length)
            set(best ${room})
            set(best_length ${length})
        endif()
    endforeach()
    set(${out} ${best} PARENT_SCOPE)
endfunction()

# Whether a folder of one of <rooms> lies strictly inside <rel> ("" holds all).
function(_qn_room_holds out rel rooms)
    set(found FALSE)
    foreach(room ${rooms})
        if(rel STREQUAL "" OR _qn_dir_${room} MATCHES "^${rel}/")
            set(found TRUE)
        endif()
    endforeach()
    set(${out} ${found} PARENT_SCOPE)
endfunction()

# Links into <stage> what <from> holds under <rel> that belongs to the rooms in
# _qn_seen: a whole folder where no other room sits inside it, else its own files
# one by one and its sub-folders in turn.
function(_qn_room_stage stage from rel)
    _qn_room_owner(owner "${rel}")
    set(mine FALSE)
    if(owner AND owner IN_LIST _qn_seen)
        set(mine TRUE)
    endif()
    _qn_room_holds(holds_hidden "${rel}" "${_qn_hidden}")
    if(mine AND NOT holds_hidden)
        if(EXISTS ${from}/${rel})
            get_filename_component(parent ${stage}/${rel} DIRECTORY)
            file(MAKE_DIRECTORY ${parent})
            file(CREATE_LINK ${from}/${rel} ${stage}/${rel} SYMBOLIC)
        endif()
        return()
    endif()
    _qn_room_holds(holds_seen "${rel}" "${_qn_seen}")
    if(NOT mine AND NOT holds_seen)
        return()
    endif()
    if(rel STREQUAL "")
        set(prefix "")
    else()
        set(prefix "${rel}/")
    endif()
    file(GLOB children LIST_DIRECTORIES true RELATIVE ${from} ${from}/${prefix}*)
    foreach(child ${children})
        if(IS_DIRECTORY ${from}/${child})
            _qn_room_stage(${stage} ${from} ${child})
        elseif(mine)
            file(MAKE_DIRECTORY ${stage}/${rel})
            file(CREATE_LINK ${from}/${child} ${stage}/${child} SYMBOLIC)
        endif()
    endforeach()
endfunction()

# Writes the declarations for the include check and fills every room's include tree;
# called once, after every room.
function(qn_write_room_declarations file)
    get_property(decls GLOBAL PROPERTY QN_ROOM_DECLARATIONS)
    list(JOIN decls "\n" body)
    file(CONFIGURE OUTPUT ${file} CONTENT "${body}\n")

    set(_qn_all_rooms)
    foreach(decl ${decls})
        string(REGEX MATCH "^([^|]*)\\|([^|]*)\\|(.*)$" unused "${decl}")
        set(room ${CMAKE_MATCH_1})
        list(APPEND _qn_all_rooms ${room})
        set(_qn_dir_${room} ${CMAKE_MATCH_2})
        string(REPLACE "," ";" _qn_uses_${room} "${CMAKE_MATCH_3}")
        # Generated headers land in the folder of their room; make it so it can be linked.
        file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/${CMAKE_MATCH_2})
    endforeach()

    file(REMOVE_RECURSE ${QN_ROOM_INCLUDES})
    foreach(room ${_qn_all_rooms})
        # The room and every room it reaches through its uses.
        set(_qn_seen ${room})
        set(stack ${room})
        while(stack)
            list(POP_BACK stack next)
            foreach(use ${_qn_uses_${next}})
                if(DEFINED _qn_dir_${use} AND NOT use IN_LIST _qn_seen)
                    list(APPEND _qn_seen ${use})
                    list(APPEND stack ${use})
                endif()
            endforeach()
        endwhile()
        # Rooms it does not reach stay out of its tree even where their folder sits
        # inside one it does; programs (the galleries) are nobody's to include anyway.
        set(_qn_hidden)
        foreach(other ${_qn_all_rooms})
            if(NOT other IN_LIST _qn_seen)
                get_target_property(type ${other} TYPE)
                if(NOT type STREQUAL "EXECUTABLE")
                    list(APPEND _qn_hidden ${other})
                endif()
            endif()
        endforeach()
        _qn_room_stage(${QN_ROOM_INCLUDES}/${room}/source ${PROJECT_SOURCE_DIR} "")
        _qn_room_stage(${QN_ROOM_INCLUDES}/${room}/generated ${PROJECT_BINARY_DIR}/generated "")
        file(MAKE_DIRECTORY ${QN_ROOM_INCLUDES}/${room}/source ${QN_ROOM_INCLUDES}/${room}/generated)
    endforeach()
    _qn_room_alias_generated()
endfunction()

# The depfile of a source that includes a generated header names the header by its
# path in the room's include tree, a path Ninja would otherwise take for a source file
# and look at before the generator runs, so a changed header would reach the objects
# built on it only in the build after next. Each such path becomes the output of a
# step that stands on the real header (and does nothing: it is the same file), so the
# generator, then the step, then every object that included the header run in one build.
function(_qn_room_alias_generated)
    get_property(headers GLOBAL PROPERTY QN_ROOM_GENERATED)
    get_property(rooms GLOBAL PROPERTY QN_ROOM_DECLARATIONS)
    set(root ${PROJECT_BINARY_DIR}/generated)
    set(aliases)
    foreach(header ${headers})
        file(RELATIVE_PATH rel ${root} ${header})
        get_filename_component(folder ${rel} DIRECTORY)
        set(paths)
        foreach(decl ${rooms})
            string(REGEX MATCH "^([^|]*)\\|" unused "${decl}")
            set(tree ${QN_ROOM_INCLUDES}/${CMAKE_MATCH_1}/generated)
            # Only where the tree leads to the real folder: a room that does not reach
            # the header has no such path, and the compiler finds it nowhere else.
            if(IS_DIRECTORY ${tree}/${folder})
                file(REAL_PATH ${tree}/${folder} seen)
                file(REAL_PATH ${root}/${folder} real)
                if(seen STREQUAL real)
                    list(APPEND paths ${tree}/${rel})
                endif()
            endif()
        endforeach()
        if(paths)
            add_custom_command(OUTPUT ${paths} COMMAND ${CMAKE_COMMAND} -E true DEPENDS ${header}
                COMMENT "Following ${rel} into the include trees" VERBATIM)
            list(APPEND aliases ${paths})
        endif()
    endforeach()
    # Part of every build, so each step has run once and an unchanged header leaves
    # the objects alone.
    add_custom_target(qn_room_generated_paths ALL DEPENDS ${aliases})
endfunction()
