# Third-party libraries, all from Debian packages (scripts/install-deps.sh).
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
# The X protocol, for handing the keyboard to SDL's message box on X11, and Xlib, to measure its text
# with the font it draws in.
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(EPOXY REQUIRED IMPORTED_TARGET epoxy)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(ZLIB REQUIRED IMPORTED_TARGET zlib)
pkg_check_modules(VORBIS REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
find_package(box2d REQUIRED)
find_package(Threads REQUIRED)

add_library(engine_deps INTERFACE)
target_link_libraries(engine_deps INTERFACE
    PkgConfig::SDL2 PkgConfig::XCB PkgConfig::X11 PkgConfig::EPOXY PkgConfig::PNG PkgConfig::OPENAL PkgConfig::LUA
    PkgConfig::ZLIB PkgConfig::VORBIS box2d::box2d Threads::Threads)
