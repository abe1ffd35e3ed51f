# simdjson for the arm64 cross build. Debian's libsimdjson-dev cannot be installed for two
# architectures at once, so its headers (the same on every architecture) come from the build
# machine's package and the library from the arm64 runtime package libsimdjson14.
if(NOT TARGET simdjson::simdjson)
  add_library(simdjson::simdjson SHARED IMPORTED)
  set_target_properties(simdjson::simdjson PROPERTIES
    IMPORTED_LOCATION /usr/lib/aarch64-linux-gnu/libsimdjson.so.14)
endif()
set(simdjson_FOUND TRUE)
