# Compiler settings shared by every target of ours.

add_library(kv_warnings INTERFACE)
target_compile_options(kv_warnings INTERFACE
    -Wall -Wextra -Wpedantic
    -Wno-missing-field-initializers)
# Our own checks (CI) stop on any warning; a user's or packager's build only reports them, so a
# compiler that warns wrongly never stops it.
if(KV_WARNINGS_AS_ERRORS)
    target_compile_options(kv_warnings INTERFACE -Werror)
endif()

if(KV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

if(KV_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "KV_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# kv_add_library(name SOURCES... [LIBS ...]): a static library of ours with the shared warnings.
function(kv_add_library name)
    cmake_parse_arguments(A "" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
    add_library(${name} STATIC ${A_SOURCES})
    # Globbed sources: when the set of files changes, make moc look again in an existing build
    # (its own dependency file only knows the headers it saw last time).
    string(JOIN "\n" file_list ${A_SOURCES})
    set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_sources.txt)
    set(old_list "")
    if(EXISTS ${list_file})
        file(READ ${list_file} old_list)
    endif()
    if(NOT old_list STREQUAL file_list)
        file(WRITE ${list_file} "${file_list}")
        file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${name}_autogen/timestamp)
    endif()
    target_link_libraries(${name} PRIVATE kv_warnings ${A_LIBS} PUBLIC ${A_PUBLIC_LIBS})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()
