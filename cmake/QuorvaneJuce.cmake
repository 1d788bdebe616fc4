# JUCE's modules, each compiled exactly once, in two layered static libraries:
#
#   quorvane_juce_engine  core, audio_basics, audio_formats, dsp   (all the engine may use)
#   quorvane_juce         everything else a plug-in, host test or tool needs; links the first
#
# Linking JUCE's module targets directly would compile a module's sources into every target
# that links it (they are INTERFACE libraries carrying their .cpp files). Here each library takes
# the sources of its own modules only and re-exports the include folders and definitions, so
# consumers see the headers but never compile a JUCE source file again.

find_package(JUCE CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's package strips JUCE's bundled codec and image sources; the system libraries stand in.
pkg_check_modules(QVN_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg zlib)
pkg_check_modules(QVN_IMAGES REQUIRED IMPORTED_TARGET libpng libjpeg)

# One configuration for every JUCE translation unit, so inline code and class layouts agree.
set(QVN_JUCE_CONFIG
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    # The host tests load the built VST3 and LV2 through JUCE's own hosting classes.
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1)

# FFTW behind juce::dsp::FFT renders the swell several times faster than JUCE's own transform.
# It is linked statically and its symbols stay inside each binary, so the plug-in needs no FFTW
# at run time and cannot clash with another copy loaded by the host.
option(QVN_USE_FFTW "Run juce::dsp::FFT on FFTW (libfftw3f)" ON)
if(QVN_USE_FFTW)
    find_library(QVN_FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
    list(APPEND QVN_JUCE_CONFIG JUCE_DSP_USE_STATIC_FFTW=1)
endif()

set(QVN_JUCE_ENGINE_MODULES juce_core juce_audio_basics juce_audio_formats juce_dsp)
set(QVN_JUCE_CORE_MODULES juce_events juce_data_structures)
# The window and the host wrapper. juce_audio_processors is among them: its AudioProcessorEditor is a
# component, so the module needs the GUI modules.
set(QVN_JUCE_GUI_MODULES
    juce_graphics juce_gui_basics juce_gui_extra juce_audio_devices juce_audio_processors juce_audio_utils)
set(QVN_ALL_JUCE_MODULES ${QVN_JUCE_ENGINE_MODULES} ${QVN_JUCE_CORE_MODULES} ${QVN_JUCE_GUI_MODULES})

# Adds the given modules' own sources, definitions, include folders and non-module link
# dependencies to `target`. Module-to-module links are dropped on purpose: the layering above
# supplies them without compiling anything twice.
function(qvn_add_juce_modules target)
    foreach(module IN LISTS ARGN)
        get_target_property(sources ${module} INTERFACE_JUCE_MODULE_SOURCES)
        get_target_property(definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
        get_target_property(includes ${module} INTERFACE_INCLUDE_DIRECTORIES)
        get_target_property(links ${module} INTERFACE_LINK_LIBRARIES)

        target_sources(${target} PRIVATE ${sources})
        target_compile_definitions(${target} PUBLIC ${definitions})
        target_include_directories(${target} SYSTEM PUBLIC ${includes})

        foreach(dependency IN LISTS links)
            if(NOT dependency IN_LIST QVN_ALL_JUCE_MODULES AND dependency)
                target_link_libraries(${target} PUBLIC ${dependency})
            endif()
        endforeach()
    endforeach()
endfunction()

function(qvn_configure_juce_library target)
    target_compile_features(${target} PUBLIC cxx_std_17)
    target_compile_definitions(${target} PUBLIC ${QVN_JUCE_CONFIG})
    target_link_libraries(${target} PRIVATE juce::juce_recommended_config_flags)
    # JUCE's own sources are not ours to warn about.
    target_compile_options(${target} PRIVATE -w)
    # Nor to hold to UBSan (its GIF decoder and the LV2 host's serd trip it); ASan stays on.
    if(QVN_BUILD_FUZZERS)
        target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
    endif()
endfunction()

add_library(quorvane_juce_engine STATIC)
qvn_add_juce_modules(quorvane_juce_engine ${QVN_JUCE_ENGINE_MODULES})
qvn_configure_juce_library(quorvane_juce_engine)
target_link_libraries(quorvane_juce_engine PUBLIC PkgConfig::QVN_CODECS)
if(QVN_USE_FFTW)
    target_link_libraries(quorvane_juce_engine PUBLIC "${QVN_FFTW3F_STATIC}" "-Wl,--exclude-libs,libfftw3f.a")
endif()

add_library(quorvane_juce_core STATIC)
qvn_add_juce_modules(quorvane_juce_core ${QVN_JUCE_CORE_MODULES})
qvn_configure_juce_library(quorvane_juce_core)
target_link_libraries(quorvane_juce_core PUBLIC quorvane_juce_engine)

add_library(quorvane_juce STATIC)
qvn_add_juce_modules(quorvane_juce ${QVN_JUCE_GUI_MODULES})
qvn_configure_juce_library(quorvane_juce)
target_link_libraries(quorvane_juce PUBLIC quorvane_juce_core PkgConfig::QVN_IMAGES)

add_library(quorvane::juce_engine ALIAS quorvane_juce_engine)
add_library(quorvane::juce_core ALIAS quorvane_juce_core)
add_library(quorvane::juce ALIAS quorvane_juce)

# Fails the configuration when `target` links, directly or through its dependencies, a library that
# carries JUCE's GUI modules (quorvane_juce): the engine, the core, the command-line renderer and
# their tests must run where there is no display and no window system.
function(qvn_require_no_gui target)
    set(pending ${target})
    set(seen "")
    while(pending)
        list(POP_FRONT pending current)
        if(current IN_LIST seen OR NOT TARGET ${current})
            continue()
        endif()
        list(APPEND seen ${current})
        get_target_property(aliased ${current} ALIASED_TARGET)
        if(aliased)
            list(APPEND pending ${aliased})
            continue()
        endif()
        if(current STREQUAL "quorvane_juce")
            message(FATAL_ERROR "${target} links JUCE's GUI modules (through quorvane_juce); it must not")
        endif()
        get_target_property(links ${current} LINK_LIBRARIES)
        get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
        foreach(link IN LISTS links interface)
            # A static library's private links reach its users as $<LINK_ONLY:...>: they count.
            string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
            if(link AND NOT link MATCHES "^[-$:]")
                list(APPEND pending ${link})
            endif()
        endforeach()
    endwhile()
endfunction()

# The project's own code: JUCE's recommended warnings, optionally as errors.
add_library(quorvane_warnings INTERFACE)
target_link_libraries(quorvane_warnings INTERFACE
    juce::juce_recommended_warning_flags juce::juce_recommended_config_flags)
if(QVN_WARNINGS_AS_ERRORS)
    target_compile_options(quorvane_warnings INTERFACE -Werror)
endif()
add_library(quorvane::warnings ALIAS quorvane_warnings)
