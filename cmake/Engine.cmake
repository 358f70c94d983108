# Shared compile options and the helpers every folder uses to declare its library, tests and benchmarks.

add_library(engine_options INTERFACE)
target_include_directories(engine_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(engine_options INTERFACE -Wall -Wextra -Wshadow)
if(ENGINE_WERROR)
    target_compile_options(engine_options INTERFACE -Werror)
endif()
# GCC 12 optimising misreads the standard library's inlined string and vector copies (GCC bugs 105329,
# 105651) and warns of overlaps and bounds that cannot happen: its optimised builds leave those two out.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(engine_options INTERFACE "$<$<NOT:$<CONFIG:Debug>>:-Wno-restrict;-Wno-array-bounds>")
endif()
# LLVM's linker links the many programs that each carry the whole engine (tests, tools, benchmarks)
# several times faster than the default one.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld ENGINE_HAVE_LLD)
if(ENGINE_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
endif()
if(ENGINE_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(ENGINE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

set_property(GLOBAL PROPERTY ENGINE_OBJECT_LIBS "")

# engine_library(name sources...): one folder's code as an OBJECT library, so that every static
# registrar (entity types, script functions, weapons) is kept by the linker.
function(engine_library name)
    add_library(${name} OBJECT ${ARGN})
    target_link_libraries(${name} PUBLIC engine_options engine_deps)
    set_property(GLOBAL APPEND PROPERTY ENGINE_OBJECT_LIBS ${name})
endfunction()

# engine_link_all(target): link every engine library into an executable.
function(engine_link_all target)
    get_property(libs GLOBAL PROPERTY ENGINE_OBJECT_LIBS)
    target_link_libraries(${target} PRIVATE engine_options engine_deps ${libs})
endfunction()
