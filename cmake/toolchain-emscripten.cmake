# Build of the browser module (WebAssembly) with emscripten (Debian's
# emscripten). Use: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-emscripten.cmake
# (scripts/build-web.sh does, into build-web/).
find_program(QUILMO_EMCC emcc REQUIRED)
get_filename_component(QUILMO_EMCC_REAL "${QUILMO_EMCC}" REALPATH)
get_filename_component(QUILMO_EMSCRIPTEN_ROOT "${QUILMO_EMCC_REAL}" DIRECTORY)
if(NOT EXISTS "${QUILMO_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
  set(QUILMO_EMSCRIPTEN_ROOT /usr/share/emscripten)
endif()
include("${QUILMO_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
