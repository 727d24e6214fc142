# The libraries with many small sources, and the test binaries, compile as unity builds:
# batches of sources in one translation unit. Most of each source's compile time goes to
# parsing the headers of the standard library, OpenSSL, Qt or GoogleTest, which all the
# others of its target parse too; a batch of the device library's sources takes about a
# fifth of the time of its sources one by one.
#
# A source therefore shares its anonymous namespace and file scope with its neighbours,
# and follows their text: its file-local names (constants, helpers, `using` directives
# and aliases, macros) must not collide with those of another source of its target, and
# what an earlier source leaves (its macros, the headers it included and configured,
# its declarations and what its using-declarations and using-directives bring in at
# file scope) must not change how a later one reads. Give such a name something of its
# own file, undefine a macro where its source ends, and put a using-declaration or
# directive in the function or namespace that needs it. The sources below have such
# names in common with another source of their library and compile alone until those
# names are their own. All the other sources of each library are to compile together
# as one batch, so that they fit whatever batches the files that come and go make. Each
# build of the test command checks its batches as they fall, and the test command fails
# a build that does not: the test unity_names (scripts/unity-names) fails where the
# build's compiler makes a source, or a header of the project that it includes, come out
# of the preprocessor otherwise in its batch than alone, where an earlier source's macro
# may configure a system header that it includes otherwise, or only an earlier source's
# system headers define a macro that it tests; and, by a light reading of the code,
# where two sources of a batch define one file-local name, and where a source may meet
# a name, an overload or an operator that an earlier one declares or brings in and that
# it does not see alone.
function(trf_unity_build target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
endfunction()

set(trf_compiled_alone
    COSAPI/COSAPI_SecureOps.cpp
    COSAPI/devices/DevAPI_HIDEWallet.cpp
    COSAPI/devices/FPAPI_Key.cpp
    COSAPI/devices/FPAPI_ModuleKey.cpp
    COSAPI/devices/HIDKeyFPAPI.cpp
    COSAPI/devices/SKFKeyFPAPI.cpp
    COSAPI/devices/TQBNAPI_CCoreTF.cpp
    COSAPI/disk/DevAPI_FPDiskBase.cpp
    COSAPI/disk/DevAPI_FPDiskTestCOS.cpp
    COSAPI/disk/DevAPI_FPDiskVRKO.cpp
    COSAPI/disk/DevAPI_VexoDisk.cpp
    COSAPI/disk/DiskAPI_FPDiskType3.cpp
    COSAPI/disk/DiskAPI_VexoDisk.cpp
    COSAPI/disk/DiskDevAPI.cpp
    COSAPI/disk/DiskFPAPI.cpp
    COSAPI/disk/DiskVolumeAPI.cpp
    COSAPI/disk/FPAPI_FPDiskVRKO.cpp
    COSAPI/disk/TaxAPI_TaxDisk.cpp
    COSAPI/fpmodule/FPAPI_HIDMOCFPModule.cpp
    COSAPI/fpmodule/LocalStorage_Files.cpp
    COSAPI/fpmodule/LocalStorage_MOH.cpp
    COSAPI/fpmodule/WBFSensorFPModule.cpp
    COSAPI/management/DevAPI_HIDMOCFPModule.cpp
    COSAPI/management/DevAPI_SerialG742Loader.cpp
    COSAPI/management/DevAPI_USBLockModule.cpp
    COSAPI/management/DevAPI_USBRoroBootLoader.cpp
    COSAPI/management/DevAPI_WBFFPLoader2.cpp
    COSAPI/management/DevAPI_WBFMOCFPModulePure.cpp
    COSAPI/management/HIDLoaderDevAPI.cpp
    COSAPI/management/ModuleDevAPI.cpp
    COSAPI/management/SerialLoader2DevAPI.cpp
    COSAPI/management/SerialLoaderDevAPI.cpp
    COSAPI/management/SerialLockModuleDevAPI.cpp
    COSAPI/protocol/CmdProtocal_5813Talven.cpp
    COSAPI/protocol/CmdProtocal_SerialLockFPModule.cpp
    COSAPI/protocol/CmdProtocal_WBFKey.cpp
    COSAPI/protocol/HidReports.cpp
    COSAPI/protocol/ProtocalParam_SPIKey.cpp
    COSAPI/protocol/ProtocalParam_WBFKey.cpp
    COSAPI/protocol/RecvParser_LockModule.cpp
    COSAPI/protocol/RecvParser_Merrow.cpp
    COSAPI/protocol/RecvParser_SKF.cpp
    COSAPI/protocol/RecvParser_SModule.cpp
    COSAPI/skf/SKFRsaCommands.cpp
    emulator/devices/DiskStateSectors.cpp
    emulator/module/CaptureFamily.cpp
    emulator/module/FingerprintFamily.cpp
    emulator/module/LoaderFamily.cpp
    emulator/module/ModuleFrame.cpp
    emulator/module/SecureFamily.cpp
    emulator/serial/SerialModuleFirmware.cpp
    emulator/synthetic/TouchTaker.cpp
    service/FingerServiceDevice_Firmware.cpp
    service/FingerThreadVerify.cpp
    service/deviceEnum.cpp
    tools/common/TestFPModule_KeyImage.cpp
    tools/common/TestFPModule_KeyRecords.cpp
    tools/common/TestFPModule_Open.cpp
    tools/common/TestFPModule_StageSteps.cpp
    tools/common/TestFPModule_Update.cpp
    tools/common/TestFPModule_UpdateMenus.cpp
    tools/common/TestFPModule_Version.cpp
    tools/common/TestMOHModule.cpp
    tools/common/TestMOHModule_Cycle.cpp
    tools/common/TestMOHModule_Match.cpp
    tools/common/TestMOHModule_Menus.cpp
    tools/common/TestUtil_Trust.cpp
    # The key tests' doubles take the place of these transports at link time: a batch
    # of the library that brought them in would define them twice.
    COSAPI/protocol/BaseAPIEx_5813Talven.cpp
    COSAPI/protocol/BaseAPIEx_HIDEWallet.cpp
    COSAPI/protocol/BaseAPIEx_HIDKey.cpp
    COSAPI/protocol/BaseAPIEx_SPIKey.cpp
    COSAPI/protocol/BaseAPIEx_SerialFPModule.cpp
    COSAPI/protocol/BaseAPIEx_WBFKey.cpp
    # GCC 12 at -O3 warns, falsely, of a delete at an offset into its command's vector
    # when it compiles in a batch.
    COSAPI/protocol/CmdProtocal_Bluetooth.cpp
)
list(TRANSFORM trf_compiled_alone PREPEND ${PROJECT_SOURCE_DIR}/)
set_source_files_properties(${trf_compiled_alone} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
