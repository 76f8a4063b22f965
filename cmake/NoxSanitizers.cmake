# NOX_SANITIZE: empty, "address,undefined" or "thread". Applied to everything we
# compile so that the library, the plugins and the tests agree on the runtime.
set(NOX_SANITIZE "" CACHE STRING "Sanitizers to build with (address,undefined or thread)")
if(NOX_SANITIZE)
  add_compile_options(-fsanitize=${NOX_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${NOX_SANITIZE})
endif()
