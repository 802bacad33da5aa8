# Compile and link options that change the output, set before any target
# is made so that every object of the product gets them.

# Builds in different folders, from checkouts at different paths, give the
# same bytes: no absolute path of either reaches the objects or their debug
# information.
if(NOT MSVC)
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
endif()

# Linux binaries are hardened as Debian hardens its own packages: bounds
# checks on the C library's string and memory functions, stack protection,
# control-flow protection, a position-independent image and a read-only
# relocation table resolved at start.
option(VS_HARDENING "Harden the Linux binaries (fortify, stack protector, PIE, RELRO, BIND_NOW)" ON)
if(VS_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Fortification needs the optimiser; a Debug build would only warn.
  add_compile_options(
    "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>"
    -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  add_link_options(-Wl,-z,relro,-z,now)
endif()
