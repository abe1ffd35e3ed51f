# Every native library the core needs, built from source for the target of this build (the
# Android NDK's ABIs, or the aarch64 cross build of scripts/cross-arm64-from-source), so that
# the JNI library carries them all inside and needs nothing but the C runtime of the device.
#
# Each dependency is pinned by version and the SHA-256 of its source release. A source comes,
# in this order, from:
#   TANDORIX_SOURCE_DIR_<NAME>   a source folder (used as it is) or an archive (checked);
#   TANDORIX_THIRD_PARTY_DIR     a folder holding <name>/ source folders or the pinned archives;
#   the pinned address           downloaded once into the prefix and checked.
# The libraries with a CMake build of their own (zlib, mbedTLS, libcurl, libzip, SDL2,
# SDL2_image, SDL2_mixer, GoogleTest) are configured, built and installed into the prefix while
# this project is configured; the single-source ones (SQLite, pugixml, libdeflate, simdjson)
# become static libraries of this build, and the header-only rapidjson and stb_image (whose
# implementation the engine compiles) includes.
# The result is a set of ThirdParty:: targets; engine/, Classes/ and tests/ link those instead of
# the build machine's packages.
include_guard(GLOBAL)

set(TANDORIX_THIRD_PARTY_DIR "" CACHE PATH
    "Folder of local dependency sources (<name>/ folders or the pinned archives); empty: download")
set(TANDORIX_THIRD_PARTY_PREFIX "${CMAKE_BINARY_DIR}/third-party" CACHE PATH
    "Where the dependencies are unpacked, built and installed")
set(TANDORIX_THIRD_PARTY_DOWNLOADS "${TANDORIX_THIRD_PARTY_PREFIX}/downloads" CACHE PATH
    "Where downloaded source archives are kept (may be shared between builds: each is checked)")
option(TANDORIX_THIRD_PARTY_TESTS "Also build GoogleTest, for the unit tests" OFF)

# name version archive address sha256
set(tandorix_pins
  "zlib|1.2.13|zlib-1.2.13.tar.gz|https://zlib.net/fossils/zlib-1.2.13.tar.gz|b3a24de97a8fdbc835b9833169501030b8977031bcb54b3b3ac13740f846ab30"
  "mbedtls|2.28.3|mbedtls-2.28.3.tar.gz|https://github.com/Mbed-TLS/mbedtls/archive/refs/tags/v2.28.3.tar.gz|3b4953aa55a681e084d31892d9904cc5328d6b4958ea57b90ae4b4f94ae69a8d"
  "curl|7.88.1|curl-7.88.1.tar.gz|https://curl.se/download/curl-7.88.1.tar.gz|cdb38b72e36bc5d33d5b8810f8018ece1baa29a8f215b4495e495ded82bbf3c7"
  "libzip|1.7.3|libzip-1.7.3.tar.xz|https://libzip.org/download/libzip-1.7.3.tar.xz|a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132"
  "libdeflate|1.14|libdeflate-1.14.tar.gz|https://github.com/ebiggers/libdeflate/archive/refs/tags/v1.14.tar.gz|89e7df898c37c3427b0f39aadcf733731321a278771d20fc553f92da8d4808ac"
  "sqlite|3.40.1|sqlite-amalgamation-3400100.zip|https://www.sqlite.org/2022/sqlite-amalgamation-3400100.zip|49112cc7328392aa4e3e5dae0b2f6736d0153430143d21f69327788ff4efe734"
  "pugixml|1.13|pugixml-1.13.tar.gz|https://github.com/zeux/pugixml/releases/download/v1.13/pugixml-1.13.tar.gz|5c5ad5d7caeb791420408042a7d88c2c6180781bf218feca259fd9d840a888e1"
  "simdjson|3.0.1|simdjson-3.0.1.tar.gz|https://github.com/simdjson/simdjson/archive/refs/tags/v3.0.1.tar.gz|156b1bc5eb0561b2bd166b46d191fd3d95a3e709cc63761477d3b7aec2b6e9ed"
  "rapidjson|1.1.0|rapidjson-1.1.0.tar.gz|https://github.com/Tencent/rapidjson/archive/v1.1.0.tar.gz|bf7ced29704a1e696fbccf2a2b4ea068e7774fa37f6d7dd4039d0787f8bed98e"
  "stb|af1a5bc|stb-af1a5bc352164740c1cc1354942b1c6b72eacb8a.zip|https://github.com/nothings/stb/archive/af1a5bc352164740c1cc1354942b1c6b72eacb8a.zip|e3d0edbecd356506d3d69b87419de2f9d180a98099134c6343177885f6c2cbef"
  "sdl2|2.26.5|SDL2-2.26.5.tar.gz|https://github.com/libsdl-org/SDL/releases/download/release-2.26.5/SDL2-2.26.5.tar.gz|ad8fea3da1be64c83c45b1d363a6b4ba8fd60f5bde3b23ec73855709ec5eabf7"
  "sdl2_image|2.6.3|SDL2_image-2.6.3.tar.gz|https://github.com/libsdl-org/SDL_image/releases/download/release-2.6.3/SDL2_image-2.6.3.tar.gz|931c9be5bf1d7c8fae9b7dc157828b7eee874e23c7f24b44ba7eff6b4836312c"
  "sdl2_mixer|2.6.2|SDL2_mixer-2.6.2.tar.gz|https://github.com/libsdl-org/SDL_mixer/releases/download/release-2.6.2/SDL2_mixer-2.6.2.tar.gz|8cdea810366decba3c33d32b8071bccd1c309b2499a54946d92b48e6922aa371"
  "googletest|1.12.1|googletest-1.12.1.tar.gz|https://github.com/google/googletest/archive/refs/tags/release-1.12.1.tar.gz|81964fe578e9bd7c94dfdb09c8e4d6e6759e19967e397dbea48d1c10e45d0df2")

set(tp_prefix ${TANDORIX_THIRD_PARTY_PREFIX})
set(tp_install ${tp_prefix}/install)
file(MAKE_DIRECTORY ${TANDORIX_THIRD_PARTY_DOWNLOADS} ${tp_prefix}/src ${tp_install}/include ${tp_install}/lib)

# The folder holding the unpacked top level of ARCHIVE (extracted once into DESTINATION).
function(tp_unpack archive destination out)
  if(NOT EXISTS ${destination}/.unpacked)
    file(REMOVE_RECURSE ${destination})
    file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${destination})
    file(TOUCH ${destination}/.unpacked)
  endif()
  file(GLOB top LIST_DIRECTORIES true ${destination}/*)
  list(FILTER top EXCLUDE REGEX "/\\.unpacked$")
  list(LENGTH top count)
  if(count EQUAL 1 AND IS_DIRECTORY ${top})
    set(${out} ${top} PARENT_SCOPE)
  else()
    set(${out} ${destination} PARENT_SCOPE)
  endif()
endfunction()

function(tp_check archive sha256)
  file(SHA256 ${archive} actual)
  if(NOT actual STREQUAL sha256)
    message(FATAL_ERROR "third party: ${archive} has SHA-256 ${actual}, pinned ${sha256}")
  endif()
endfunction()

# Sets tp_<name>_SOURCE to the source folder of dependency NAME.
function(tp_source name)
  foreach(pin IN LISTS tandorix_pins)
    string(REPLACE "|" ";" fields "${pin}")
    list(GET fields 0 pin_name)
    if(pin_name STREQUAL name)
      list(GET fields 1 version)
      list(GET fields 2 file)
      list(GET fields 3 url)
      list(GET fields 4 sha256)
    endif()
  endforeach()
  if(NOT DEFINED version)
    message(FATAL_ERROR "third party: no pin for ${name}")
  endif()
  string(TOUPPER ${name} upper)
  set(override "${TANDORIX_SOURCE_DIR_${upper}}")
  if(override STREQUAL "" AND TANDORIX_THIRD_PARTY_DIR)
    if(IS_DIRECTORY ${TANDORIX_THIRD_PARTY_DIR}/${name})
      set(override ${TANDORIX_THIRD_PARTY_DIR}/${name})
    elseif(EXISTS ${TANDORIX_THIRD_PARTY_DIR}/${file})
      set(override ${TANDORIX_THIRD_PARTY_DIR}/${file})
    endif()
  endif()
  if(IS_DIRECTORY "${override}")
    # A local source tree (for example Debian's, with its patches applied) is used as it is.
    set(source ${override})
    set(origin "folder ${override}")
  else()
    if(override STREQUAL "")
      set(override ${TANDORIX_THIRD_PARTY_DOWNLOADS}/${file})
      if(NOT EXISTS ${override})
        message(STATUS "third party: downloading ${url}")
        # A unique partial name, so that builds sharing the folder never write one file.
        string(RANDOM LENGTH 8 part)
        set(part ${override}.${part}.part)
        file(DOWNLOAD ${url} ${part} EXPECTED_HASH SHA256=${sha256} TLS_VERIFY ON STATUS status)
        list(GET status 0 code)
        if(NOT code EQUAL 0)
          file(REMOVE ${part})
          message(FATAL_ERROR "third party: cannot download ${url}: ${status}")
        endif()
        file(RENAME ${part} ${override})
      endif()
    endif()
    tp_check(${override} ${sha256})
    tp_unpack(${override} ${tp_prefix}/src/${name} source)
    set(origin "${override}")
  endif()
  message(STATUS "third party: ${name} ${version} from ${origin}")
  set(tp_${name}_SOURCE ${source} PARENT_SCOPE)
endfunction()

# What every nested build is given: this build's toolchain and target, release flags, static
# position-independent libraries (they end up inside a shared library).
set(tp_forward)
if(CMAKE_TOOLCHAIN_FILE)
  # The toolchain file names the compilers and the target system itself.
  set(tp_names CMAKE_TOOLCHAIN_FILE CMAKE_MAKE_PROGRAM CMAKE_ANDROID_ARCH_ABI CMAKE_ANDROID_NDK
      ANDROID_ABI ANDROID_PLATFORM ANDROID_STL ANDROID_NDK)
else()
  set(tp_names CMAKE_MAKE_PROGRAM CMAKE_C_COMPILER CMAKE_CXX_COMPILER)
endif()
foreach(var IN LISTS tp_names)
  if(DEFINED ${var} AND NOT "${${var}}" STREQUAL "")
    list(APPEND tp_forward "-D${var}=${${var}}")
  endif()
endforeach()
list(APPEND tp_forward -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON
     -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_PREFIX=${tp_install} -DCMAKE_INSTALL_LIBDIR=lib
     -DCMAKE_PREFIX_PATH=${tp_install} -DCMAKE_FIND_ROOT_PATH=${tp_install})
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(tp_jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT tp_jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()

# Configures, builds and installs the CMake project of dependency NAME with ARGN as its options,
# unless the same source and options were installed before.
function(tp_cmake_build name)
  set(source ${tp_${name}_SOURCE})
  if(DEFINED tp_${name}_PROJECT)
    # A build file of ours over the dependency's sources.
    set(project_args -S ${tp_${name}_PROJECT} -DTP_SOURCE=${source})
  else()
    set(project_args -S ${source})
  endif()
  set(binary ${tp_prefix}/build/${name})
  string(SHA256 key "${project_args};${tp_forward};${ARGN}")
  if(EXISTS ${binary}/.installed)
    file(READ ${binary}/.installed done)
    if(done STREQUAL key)
      return()
    endif()
  endif()
  message(STATUS "third party: building ${name}")
  file(REMOVE_RECURSE ${binary})
  execute_process(
    COMMAND ${CMAKE_COMMAND} ${project_args} -B ${binary} -G ${CMAKE_GENERATOR} ${tp_forward}
            ${ARGN}
    OUTPUT_FILE ${tp_prefix}/${name}-configure.log ERROR_FILE ${tp_prefix}/${name}-configure.log
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "third party: configuring ${name} failed, see ${tp_prefix}/${name}-configure.log")
  endif()
  execute_process(
    COMMAND ${CMAKE_COMMAND} --build ${binary} --target install --parallel ${tp_jobs}
    OUTPUT_FILE ${tp_prefix}/${name}-build.log ERROR_FILE ${tp_prefix}/${name}-build.log
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "third party: building ${name} failed, see ${tp_prefix}/${name}-build.log")
  endif()
  file(WRITE ${binary}/.installed "${key}")
endfunction()

function(tp_imported name file)
  if(NOT EXISTS ${tp_install}/lib/${file})
    message(FATAL_ERROR "third party: ${tp_install}/lib/${file} was not installed")
  endif()
  add_library(ThirdParty::${name} STATIC IMPORTED GLOBAL)
  set_target_properties(ThirdParty::${name} PROPERTIES IMPORTED_LOCATION ${tp_install}/lib/${file})
  target_include_directories(ThirdParty::${name} SYSTEM INTERFACE ${tp_install}/include)
  target_link_libraries(ThirdParty::${name} INTERFACE ${ARGN})
endfunction()

foreach(name zlib mbedtls curl libzip libdeflate sqlite pugixml simdjson rapidjson stb sdl2
             sdl2_image sdl2_mixer)
  tp_source(${name})
endforeach()
if(TANDORIX_THIRD_PARTY_TESTS)
  tp_source(googletest)
endif()

set(tp_zlib_PROJECT ${CMAKE_CURRENT_LIST_DIR}/third-party/zlib)
tp_cmake_build(zlib)
set(tp_zlib -DZLIB_INCLUDE_DIR=${tp_install}/include -DZLIB_LIBRARY=${tp_install}/lib/libz.a)

# mbedTLS: the TLS of libcurl and the SHA-256 of the engine. Its file functions stay on, because
# libcurl reads a folder of certificates with them (Android's store, below).
tp_cmake_build(mbedtls -DENABLE_TESTING=OFF -DENABLE_PROGRAMS=OFF -DMBEDTLS_FATAL_WARNINGS=OFF
               -DUSE_STATIC_MBEDTLS_LIBRARY=ON -DUSE_SHARED_MBEDTLS_LIBRARY=OFF)

# libcurl: HTTP and HTTPS only, over mbedTLS, with zlib for compressed replies. The trusted
# certificates are the system's: on Android the folder /system/etc/security/cacerts, one PEM
# certificate a file, which mbedTLS reads whole whatever the files are named (OpenSSL's folder
# lookup would want hashed names that Android's store does not use).
if(ANDROID)
  set(tp_ca -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=/system/etc/security/cacerts)
else()
  set(tp_ca -DCURL_CA_BUNDLE=/etc/ssl/certs/ca-certificates.crt -DCURL_CA_PATH=/etc/ssl/certs)
endif()
tp_cmake_build(curl ${tp_zlib} ${tp_ca} -DBUILD_CURL_EXE=OFF -DBUILD_TESTING=OFF -DHTTP_ONLY=ON
               -DCURL_USE_MBEDTLS=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON -DCURL_BROTLI=OFF
               -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DUSE_LIBIDN2=OFF -DCURL_USE_LIBPSL=OFF
               -DCURL_USE_LIBSSH2=OFF -DCURL_USE_LIBSSH=OFF -DCURL_USE_GSSAPI=OFF
               -DENABLE_THREADED_RESOLVER=ON -DENABLE_UNIX_SOCKETS=OFF -DENABLE_MANUAL=OFF
               -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON
               -DMBEDTLS_INCLUDE_DIRS=${tp_install}/include
               -DMBEDTLS_LIBRARY=${tp_install}/lib/libmbedtls.a
               -DMBEDX509_LIBRARY=${tp_install}/lib/libmbedx509.a
               -DMBEDCRYPTO_LIBRARY=${tp_install}/lib/libmbedcrypto.a)

# libzip: reading and writing archives with zlib; no encryption, bzip2 or xz.
tp_cmake_build(libzip ${tp_zlib} -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF
               -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF
               -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DBUILD_TOOLS=OFF
               -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF)

# SDL2, static. On Android its own JNI_OnLoad is renamed SDL_JNI_OnLoad: the library has one
# JNI_OnLoad, the JNI library's, which calls SDL's first (docs/android.md). The controller
# support (hidapi) stays on there because SDL's Java side calls its natives at start-up.
set(tp_sdl -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_STATIC_PIC=ON -DSDL_TEST=OFF -DSDL_TESTS=OFF
    -DSDL2_DISABLE_SDL2MAIN=ON -DSDL2_DISABLE_UNINSTALL=ON -DSDL_WERROR=OFF)
if(ANDROID)
  list(APPEND tp_sdl "-DCMAKE_C_FLAGS=-DJNI_OnLoad=SDL_JNI_OnLoad")
else()
  # A desktop-less Linux target: the offscreen and dummy video drivers (EGL and GLES2 are opened
  # at run time when present), the disk and dummy audio drivers; no system libraries.
  list(APPEND tp_sdl -DSDL_X11=OFF -DSDL_WAYLAND=OFF -DSDL_KMSDRM=OFF -DSDL_RPI=OFF
       -DSDL_DIRECTFB=OFF -DSDL_VULKAN=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=ON -DSDL_OFFSCREEN=ON
       -DSDL_DUMMYVIDEO=ON -DSDL_ALSA=OFF -DSDL_PULSEAUDIO=OFF -DSDL_PIPEWIRE=OFF -DSDL_JACK=OFF
       -DSDL_SNDIO=OFF -DSDL_ESD=OFF -DSDL_ARTS=OFF -DSDL_NAS=OFF -DSDL_OSS=OFF
       -DSDL_FUSIONSOUND=OFF -DSDL_LIBSAMPLERATE=OFF -DSDL_DISKAUDIO=ON -DSDL_DUMMYAUDIO=ON
       -DSDL_DBUS=OFF -DSDL_IBUS=OFF -DSDL_HIDAPI=OFF -DSDL_LIBUDEV=OFF)
endif()
tp_cmake_build(sdl2 ${tp_sdl})
set(tp_sdl_dir -DSDL2_DIR=${tp_install}/lib/cmake/SDL2)

# SDL2_image writes the screenshots (PNG through its built-in miniz); nothing else is on.
tp_cmake_build(sdl2_image ${tp_sdl_dir} -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_DEPS_SHARED=OFF
               -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_TESTS=OFF -DSDL2IMAGE_BACKEND_STB=ON
               -DSDL2IMAGE_PNG=ON -DSDL2IMAGE_PNG_SAVE=ON -DSDL2IMAGE_JPG_SAVE=OFF
               -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_JPG=OFF
               -DSDL2IMAGE_JXL=OFF -DSDL2IMAGE_LBM=OFF -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF
               -DSDL2IMAGE_QOI=OFF -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_TIF=OFF
               -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_XCF=OFF -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF)

# SDL2_mixer: WAV and MP3 (dr_mp3) are what the game plays; Ogg Vorbis (stb_vorbis, built in)
# because the audio engine asks for it. No MIDI, FLAC, Opus, MOD or external player.
tp_cmake_build(sdl2_mixer ${tp_sdl_dir} -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_DEPS_SHARED=OFF
               -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_FLAC=OFF
               -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_MP3=ON
               -DSDL2MIXER_MP3_DRMP3=ON -DSDL2MIXER_MP3_MPG123=OFF -DSDL2MIXER_VORBIS=STB
               -DSDL2MIXER_WAVE=ON)

if(TANDORIX_THIRD_PARTY_TESTS)
  tp_cmake_build(googletest -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON)
  set(GTest_DIR ${tp_install}/lib/cmake/GTest CACHE PATH "GoogleTest built from source" FORCE)
endif()

# The C runtime and system libraries SDL reaches; on Android the NDK's stable system libraries.
if(ANDROID)
  set(tp_sdl_system android log dl m GLESv1_CM GLESv2 EGL OpenSLES)
else()
  set(tp_sdl_system ${CMAKE_DL_LIBS} m Threads::Threads)
endif()
tp_imported(zlib libz.a)
tp_imported(mbedcrypto libmbedcrypto.a)
tp_imported(mbedx509 libmbedx509.a ThirdParty::mbedcrypto)
tp_imported(mbedtls libmbedtls.a ThirdParty::mbedx509)
tp_imported(curl libcurl.a ThirdParty::mbedtls ThirdParty::zlib Threads::Threads)
target_compile_definitions(ThirdParty::curl INTERFACE CURL_STATICLIB)
tp_imported(zip libzip.a ThirdParty::zlib)
tp_imported(SDL2 libSDL2.a ${tp_sdl_system})
target_include_directories(ThirdParty::SDL2 SYSTEM INTERFACE ${tp_install}/include/SDL2)
if(ANDROID)
  # SDL's Java side calls the HID manager's natives by name, which nothing in C references: the
  # archive member holding them must be linked all the same.
  target_link_options(ThirdParty::SDL2 INTERFACE
                      -Wl,--undefined=Java_org_libsdl_app_HIDDeviceManager_HIDDeviceRegisterCallback)
endif()
tp_imported(SDL2_image libSDL2_image.a ThirdParty::SDL2)
tp_imported(SDL2_mixer libSDL2_mixer.a ThirdParty::SDL2)

# The single-source libraries, compiled here with this build's flags (without its warnings).
set(src ${tp_sqlite_SOURCE})
if(NOT EXISTS ${src}/sqlite3.c)
  message(FATAL_ERROR "third party: ${src} holds no sqlite3.c (give the amalgamation)")
endif()
add_library(tandorix_sqlite3 STATIC ${src}/sqlite3.c)
target_include_directories(tandorix_sqlite3 SYSTEM PUBLIC ${src})
# The engine opens its own store; loadable extensions are never used.
target_compile_definitions(tandorix_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION
                           SQLITE_DEFAULT_FOREIGN_KEYS=0)
target_link_libraries(tandorix_sqlite3 PUBLIC Threads::Threads m)
add_library(ThirdParty::sqlite3 ALIAS tandorix_sqlite3)

set(src ${tp_pugixml_SOURCE})
add_library(tandorix_pugixml STATIC ${src}/src/pugixml.cpp)
target_include_directories(tandorix_pugixml SYSTEM PUBLIC ${src}/src)
add_library(ThirdParty::pugixml ALIAS tandorix_pugixml)

set(src ${tp_libdeflate_SOURCE})
file(GLOB deflate_sources ${src}/lib/*.c ${src}/lib/arm/*.c ${src}/lib/x86/*.c)
add_library(tandorix_deflate STATIC ${deflate_sources})
target_include_directories(tandorix_deflate SYSTEM PUBLIC ${src})
add_library(ThirdParty::deflate ALIAS tandorix_deflate)

set(src ${tp_simdjson_SOURCE})
add_library(tandorix_simdjson STATIC ${src}/singleheader/simdjson.cpp)
target_include_directories(tandorix_simdjson SYSTEM PUBLIC ${src}/singleheader)
target_compile_definitions(tandorix_simdjson PUBLIC SIMDJSON_THREADS_ENABLED=1)
target_link_libraries(tandorix_simdjson PUBLIC Threads::Threads)
add_library(ThirdParty::simdjson ALIAS tandorix_simdjson)

# stb ships headers only; the engine compiles stb_image's implementation (render/StbImage).
add_library(tandorix_stb INTERFACE)
target_include_directories(tandorix_stb SYSTEM INTERFACE ${tp_stb_SOURCE})
add_library(ThirdParty::stb ALIAS tandorix_stb)

add_library(tandorix_rapidjson INTERFACE)
target_include_directories(tandorix_rapidjson SYSTEM INTERFACE ${tp_rapidjson_SOURCE}/include)
add_library(ThirdParty::rapidjson ALIAS tandorix_rapidjson)
