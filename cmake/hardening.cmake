# Compile and link options that change the output, set before any target
# is made so that every object of the product gets them.

include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

# Builds in different folders, from checkouts at different paths, give the
# same bytes: no absolute path of either reaches the objects or their debug
# information.
if(NOT MSVC)
  add_compile_options(
    "$<$<COMPILE_LANGUAGE:CXX>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.;-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")
endif()

# Volume files past 2 GiB need 64-bit file offsets in every POSIX call, on
# 32-bit systems too.
if(NOT WIN32)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# Adds a compile option where the target's compiler takes it; says so
# where it does not (control-flow protection exists for x86 only).
function(vs_harden_compile flag)
  string(MAKE_C_IDENTIFIER "VS_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result})
    add_compile_options(${flag})
  else()
    message(STATUS "Hardening: ${flag} is not supported for this target; left out")
  endif()
endfunction()

# Linux binaries are hardened as Debian hardens its own packages: bounds
# checks on the C library's string and memory functions, stack protection,
# control-flow protection, a position-independent image and a read-only
# relocation table resolved at start. Each flag is tested against the
# target's compiler, so that a cross build takes what its target has.
option(VS_HARDENING "Harden the Linux binaries (fortify, stack protector, PIE, RELRO, BIND_NOW)" ON)
if(VS_HARDENING AND CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  # Fortification needs the optimiser; a Debug build would only warn.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    vs_harden_compile(${flag})
  endforeach()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  include(CheckPIESupported)
  check_pie_supported(LANGUAGES CXX)
  check_linker_flag(CXX "-Wl,-z,relro,-z,now" VS_HAS_RELRO_NOW)
  if(VS_HAS_RELRO_NOW)
    add_link_options(-Wl,-z,relro,-z,now)
  else()
    message(STATUS "Hardening: -z relro -z now is not supported by this linker; left out")
  endif()
endif()

# The static link of the release binary: a static PIE where the C library
# ships its start files (rcrt1.o), else a plain static binary.
set(VS_STATIC_LINK -static)
if(NOT WIN32 AND NOT APPLE)
  check_linker_flag(CXX "-static-pie" VS_HAS_STATIC_PIE)
  if(VS_HAS_STATIC_PIE)
    set(VS_STATIC_LINK -static-pie)
  else()
    message(STATUS "Static link: -static-pie cannot link for this target; -static instead")
  endif()
endif()
