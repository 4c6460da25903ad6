# Finds the libraries the engine calls. scripts/setup installs all of them.
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
pkg_check_modules(TINYXML2 REQUIRED IMPORTED_TARGET tinyxml2)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(WEBSOCKETS REQUIRED IMPORTED_TARGET libwebsockets)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(WEBP REQUIRED IMPORTED_TARGET libwebp)
# Run-time font registration (jsb.loadFont) goes through fontconfig, with FreeType reading the files.
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
# The 2D canvas draws with Cairo on image surfaces and lays text out with Pango on fontconfig.
pkg_check_modules(CANVAS_TEXT REQUIRED IMPORTED_TARGET cairo pangocairo pangoft2)
# Audio: OpenAL Soft for output, libsndfile for decoding.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(TIFF REQUIRED)
find_package(CURL REQUIRED)
# OpenSSL's digests check downloaded hot-update files against their manifest MD5.
find_package(OpenSSL REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(RapidJSON QUIET)
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h REQUIRED)

# V8 comes from Debian's Node.js library build, unpacked by scripts/setup into .deps/v8.
# The headers of the machine's own Node.js belong to another V8 and are never used.
set(PELLUM_V8_ROOT "${CMAKE_SOURCE_DIR}/.deps/v8/usr" CACHE PATH "Unpacked libnode-dev/libnode108 tree")
find_path(PELLUM_V8_INCLUDE v8.h PATHS "${PELLUM_V8_ROOT}/include/node" NO_DEFAULT_PATH)
find_library(PELLUM_V8_LIBRARY NAMES libnode.so.108 node
  PATHS "${PELLUM_V8_ROOT}/lib/x86_64-linux-gnu" "${PELLUM_V8_ROOT}/lib" NO_DEFAULT_PATH)
if(NOT PELLUM_V8_INCLUDE OR NOT PELLUM_V8_LIBRARY)
  message(FATAL_ERROR "V8 not found under ${PELLUM_V8_ROOT}: run scripts/setup first")
endif()
file(STRINGS "${PELLUM_V8_INCLUDE}/v8-version.h" _v8_major REGEX "^#define V8_MAJOR_VERSION [0-9]+")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" _v8_major "${_v8_major}")
if(NOT _v8_major STREQUAL "10")
  message(FATAL_ERROR "V8 under ${PELLUM_V8_INCLUDE} is major version '${_v8_major}'; pellum2d needs V8 10 (Debian's libnode108)")
endif()
get_filename_component(PELLUM_V8_LIBDIR "${PELLUM_V8_LIBRARY}" DIRECTORY)
add_library(pellum::v8 INTERFACE IMPORTED)
target_include_directories(pellum::v8 SYSTEM INTERFACE "${PELLUM_V8_INCLUDE}")
target_link_libraries(pellum::v8 INTERFACE "${PELLUM_V8_LIBRARY}" "-Wl,-rpath,${PELLUM_V8_LIBDIR}")
# Debian's build has pointer compression and the sandbox off: V8_COMPRESS_POINTERS stays undefined.

# Native widgets: the edit box in a window and the web view on GTK 3 and WebKitGTK, the video
# player on FFmpeg. All of them are loaded on first use: only their headers are needed here.
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(WEBKITGTK REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)

# The GL view runs OpenGL ES through EGL, headless (pbuffer or surfaceless) or in an X11 window.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
