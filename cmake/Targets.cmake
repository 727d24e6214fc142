# Sources are gathered per directory so that a new file needs no edit here.
function(trf_sources out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${ARGN})
  set(${out} ${found} PARENT_SCOPE)
endfunction()

include(${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cmake)

# libusb's header only: the programs link the real library, the tests link the
# emulated bus in its place.
add_library(trf_usb_headers INTERFACE)
target_include_directories(trf_usb_headers INTERFACE ${LIBUSB_INCLUDE_DIRS})

# The device library.
trf_sources(COSAPI_SOURCES ${PROJECT_SOURCE_DIR}/COSAPI/*.cpp)
add_library(cosapi STATIC ${COSAPI_SOURCES})
trf_precompile(cosapi library)
target_include_directories(cosapi PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(cosapi PUBLIC trf_usb_headers OpenSSL::Crypto Threads::Threads)
include(${PROJECT_SOURCE_DIR}/cmake/StorageSettings.cmake)
trf_storage_settings(cosapi)
# The TF card's frame log writes what passes over the link to apdu.log; off unless asked.
option(TRF_APDU_LOG "Build the TF card's frame log in" OFF)
if(TRF_APDU_LOG)
  set(trf_apdu_log 1)
else()
  set(trf_apdu_log 0)
endif()
set_source_files_properties(${PROJECT_SOURCE_DIR}/COSAPI/protocol/ApduLog.cpp
                            PROPERTIES COMPILE_DEFINITIONS TRF_APDU_LOG=${trf_apdu_log})

# The fingerprint algorithm.
trf_sources(ALGORITHM_SOURCES ${PROJECT_SOURCE_DIR}/algorithm/*.cpp)
if(ALGORITHM_SOURCES)
  add_library(fpalgo STATIC ${ALGORITHM_SOURCES})
  target_include_directories(fpalgo PUBLIC ${PROJECT_SOURCE_DIR})
  include(${PROJECT_SOURCE_DIR}/cmake/AlgorithmSettings.cmake)
  trf_algorithm_settings(fpalgo)
  include(${PROJECT_SOURCE_DIR}/cmake/WeightTables.cmake)
  trf_weight_tables(fpalgo)
  include(${PROJECT_SOURCE_DIR}/cmake/IdFilterTable.cmake)
  trf_id_filter_table(fpalgo)
  # The loader runs the resolver of a function built in versions per instruction set
  # before ThreadSanitizer's runtime is ready, and every program that links the algorithm
  # crashed before main: there each such function is built in its default version only.
  if(TRF_SANITIZE MATCHES "thread")
    target_compile_definitions(fpalgo PRIVATE FPALGO_SINGLE_VERSION)
  endif()
else()
  add_library(fpalgo INTERFACE)
endif()
# The host-matching modules of the device library drive the algorithm.
target_link_libraries(cosapi PUBLIC fpalgo)

# The synthetic fingerprint generator: sensor images for the emulated match-on-host
# modules, the tests and the benchmarks. No program links it. Its floating point is kept
# uncontracted so that a seed draws the same print on every machine.
trf_sources(FPSYNTH_SOURCES ${PROJECT_SOURCE_DIR}/emulator/synthetic/*.cpp)
list(FILTER FPSYNTH_SOURCES EXCLUDE REGEX "/emulator/synthetic/tool/")
add_library(fpsynth STATIC ${FPSYNTH_SOURCES})
target_include_directories(fpsynth PUBLIC ${PROJECT_SOURCE_DIR})
target_compile_options(fpsynth PRIVATE -ffp-contract=off)
target_link_libraries(fpsynth PUBLIC cosapi)
# Writes whole prints and touches to a folder for looking at them; not installed.
add_executable(synth-prints ${PROJECT_SOURCE_DIR}/emulator/synthetic/tool/synth_prints.cpp)
# libusb goes last: the objects of the device library that it draws in call it.
target_link_libraries(synth-prints PRIVATE fpsynth PkgConfig::LIBUSB)

# The module emulator: an emulated USB bus under the libusb API.
trf_sources(EMULATOR_SOURCES ${PROJECT_SOURCE_DIR}/emulator/*.cpp)
list(FILTER EMULATOR_SOURCES EXCLUDE REGEX "/emulator/synthetic/")
if(EMULATOR_SOURCES)
  # Compiled once for both: linked into the tests, and preloaded under real programs.
  # The tests link its objects whole rather than from an archive: an object of the device
  # library that a link draws in late calls libusb, which must be there whatever the order.
  add_library(usbemu OBJECT ${EMULATOR_SOURCES})
  trf_precompile_like(usbemu cosapi)
  target_include_directories(usbemu PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(usbemu PUBLIC cosapi fpsynth trf_usb_headers Threads::Threads)
  add_library(usbemu_preload SHARED)
  target_link_libraries(usbemu_preload PRIVATE usbemu)
  set(TRF_USB_FOR_TESTS usbemu)
else()
  set(TRF_USB_FOR_TESTS PkgConfig::LIBUSB)
endif()

# Programs.
include(GNUInstallDirs)
function(trf_program name sources libraries)
  add_executable(${name} ${sources})
  # libusb goes last: the libraries before it call it.
  target_link_libraries(${name} PRIVATE ${libraries} cosapi fpalgo PkgConfig::LIBUSB)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()

# The service's parts, a library of their own so that the unit tests reach them.
find_package(Qt5 REQUIRED COMPONENTS Core DBus)
pkg_check_modules(CJSON REQUIRED IMPORTED_TARGET libcjson)
pkg_check_modules(DBUS1 REQUIRED IMPORTED_TARGET dbus-1)
# Typed reading of JSON values, shared by the service's configuration and the tools'
# test configuration.
add_library(trfjson STATIC ${PROJECT_SOURCE_DIR}/deviceConfig/JsonUtil.cpp)
target_include_directories(trfjson PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trfjson PUBLIC PkgConfig::CJSON)
trf_sources(SERVICE_SOURCES ${PROJECT_SOURCE_DIR}/service/*.cpp ${PROJECT_SOURCE_DIR}/deviceConfig/*.cpp)
list(REMOVE_ITEM SERVICE_SOURCES ${PROJECT_SOURCE_DIR}/service/main.cpp
     ${PROJECT_SOURCE_DIR}/deviceConfig/JsonUtil.cpp)
add_library(trfservice STATIC ${SERVICE_SOURCES})
trf_precompile_like(trfservice cosapi)
target_include_directories(trfservice PUBLIC ${PROJECT_SOURCE_DIR})
set_target_properties(trfservice PROPERTIES AUTOMOC ON)
target_link_libraries(trfservice PUBLIC cosapi trfjson Qt5::Core Qt5::DBus PkgConfig::CJSON PkgConfig::DBUS1)

# The module firmware image the service carries: a placeholder of the firmware's
# size and version text, generated at build time (the rule is in the generator).
set(TRF_FIRMWARE_VERSION "V3.1.69_01|" CACHE STRING "Version text of the built-in module firmware")
set(TRF_FIRMWARE_SIZE 188952 CACHE STRING "Size of the built-in module firmware image")
add_executable(trf_firmware_gen ${PROJECT_SOURCE_DIR}/cmake/firmware_image_gen.cpp)
target_include_directories(trf_firmware_gen PRIVATE ${PROJECT_SOURCE_DIR})
set(TRF_FIRMWARE_SOURCE ${CMAKE_BINARY_DIR}/generated/FingerFirmwareImage.cpp)
add_custom_command(OUTPUT ${TRF_FIRMWARE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND trf_firmware_gen ${TRF_FIRMWARE_SOURCE} "${TRF_FIRMWARE_VERSION}" ${TRF_FIRMWARE_SIZE}
  DEPENDS trf_firmware_gen
  COMMENT "Generating the placeholder module firmware image"
  VERBATIM)
target_sources(trfservice PRIVATE ${TRF_FIRMWARE_SOURCE})

trf_program(trfinger-service ${PROJECT_SOURCE_DIR}/service/main.cpp trfservice)

# The tools' shared helpers, a library of their own so that the unit tests reach them.
trf_sources(TOOLS_COMMON_SOURCES ${PROJECT_SOURCE_DIR}/tools/common/*.cpp)
add_library(trftools STATIC ${TOOLS_COMMON_SOURCES})
trf_precompile_like(trftools cosapi)
target_include_directories(trftools PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(trftools PUBLIC cosapi trfjson)
include(${PROJECT_SOURCE_DIR}/cmake/ToolSettings.cmake)
trf_tool_settings(trftools)

trf_program(fpmodule-check-tool ${PROJECT_SOURCE_DIR}/tools/fpmodule_check_tool.cpp trftools)
trf_program(fpmodule-test-tool ${PROJECT_SOURCE_DIR}/tools/fpmodule_test_tool.cpp trftools)

if(TRF_BUILD_TESTS)
  enable_testing()
  add_subdirectory(tests)
endif()
if(TRF_BUILD_BENCH)
  add_subdirectory(bench)
endif()
if(TRF_BUILD_FUZZ)
  add_subdirectory(fuzz)
endif()

# What a machine needs to run the service: the program, its default configuration,
# the system-bus policy and the systemd unit.
install(FILES ${PROJECT_SOURCE_DIR}/service/install/com.vantorisk.tr560.json
        DESTINATION /opt/apps/com.vantorisk.tr560/files/configs)
# The system bus reads its policies from its own data directory, whatever our prefix.
pkg_get_variable(DBUS1_DATADIR dbus-1 datadir)
install(FILES ${PROJECT_SOURCE_DIR}/service/install/com.vantorisk.tr560.fprint.conf
        DESTINATION ${DBUS1_DATADIR}/dbus-1/system.d)
# The unit names the program where this install puts it. The prefix may be given as late
# as `cmake --install --prefix`, so the unit is written when installing.
install(CODE "
  set(SERVICE_BINDIR [[${CMAKE_INSTALL_BINDIR}]])
  if(NOT IS_ABSOLUTE \"\${SERVICE_BINDIR}\")
    set(SERVICE_BINDIR \"\${CMAKE_INSTALL_PREFIX}/\${SERVICE_BINDIR}\")
  endif()
  configure_file([[${PROJECT_SOURCE_DIR}/service/install/trfinger-service.service.in]]
                 [[${PROJECT_BINARY_DIR}/trfinger-service.service]] @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/trfinger-service.service
        DESTINATION lib/systemd/system)
