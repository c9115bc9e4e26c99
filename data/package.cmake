# Installed as a desktop program: the saver and its demo maker with their manual pages, the
# setup's entry in the desktop's menu, XScreenSaver's description of the saver, the copyright and
# the changelog (the demo's content is installed by demo/). `cpack -G DEB` in the build folder
# makes a Debian package of it; scripts/package makes one from a Release build of its own.

# The package's maintainer: -DSSNUVOK_MAINTAINER="Name <address>", else the builder's Debian
# identity (DEBFULLNAME and DEBEMAIL, as dch takes them), else the project's.
if(DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
    set(maintainer "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
    string(STRIP "${maintainer}" maintainer)
else()
    set(maintainer "ssnuvok developers <dev@ssnuvok.invalid>")
endif()
set(SSNUVOK_MAINTAINER "${maintainer}" CACHE STRING "The Debian package's Maintainer field")
set(SSNUVOK_DEB_VERSION "${PROJECT_VERSION}-1")

install(TARGETS ssnuvok ssnuvok_make_demo RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS ssnuvok-guard RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/ssnuvok)
install(FILES data/ssnuvok.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/ssnuvok.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/xscreensaver/config)
install(FILES data/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES data/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME ssnuvok)

# The manual pages and the changelog compressed as Debian keeps them: gzip at its best, and
# without a name or a time in the header, so that the same sources make the same files.
set(packed ${PROJECT_BINARY_DIR}/data)
configure_file(data/changelog.Debian.in ${packed}/changelog.Debian @ONLY)
set(packed_files "")
foreach(file ssnuvok.1 ssnuvok_make_demo.1 changelog.Debian)
    if(file STREQUAL "changelog.Debian")
        set(source ${packed}/${file})
    else()
        set(source ${PROJECT_SOURCE_DIR}/data/${file})
    endif()
    add_custom_command(
        OUTPUT ${packed}/${file}.gz
        COMMAND ${CMAKE_COMMAND} -E copy ${source} ${packed}/${file}.tmp
        COMMAND gzip -9nf ${packed}/${file}.tmp
        COMMAND ${CMAKE_COMMAND} -E rename ${packed}/${file}.tmp.gz ${packed}/${file}.gz
        DEPENDS ${source}
        VERBATIM)
    list(APPEND packed_files ${packed}/${file}.gz)
endforeach()
add_custom_target(packed_data ALL DEPENDS ${packed_files})
install(FILES ${packed}/ssnuvok.1.gz ${packed}/ssnuvok_make_demo.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${packed}/changelog.Debian.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME ssnuvok)
set(CPACK_PACKAGE_VENDOR "the ssnuvok developers")
set(CPACK_PACKAGE_CONTACT "${SSNUVOK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SSNUVOK_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "screen saver of animations, video or pictures, with sound")
# Lines of at most 80 characters; CPack indents them as the control file wants.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "ssnuvok fills the screen with FLI/FLC animations, an AVI video or a slide show"
    "of BMP and WMF pictures with a text written over them, with WAV sound. A key"
    "press or a real movement of the mouse ends it, behind an optional password"
    "prompt that holds the keyboard and the pointer until it gets the password."
    ""
    "It runs on its own (ssnuvok /s, started when the desktop is idle by xautolock"
    "or xss-lock) or as a display mode of XScreenSaver, which lists it. Its setup"
    "(ssnuvok /c, or the menu entry) chooses the content, the sound and the"
    "password; a new user's first start plays the built-in demo.")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# FFmpeg's libraries are opened when media first plays (the tempo filter's only when a video
# plays at another speed), so the program's list of libraries does not name them: Debian names
# each package after its library's major version. Those that another packaged program links,
# dpkg-shlibdeps names with their versions; the project's CPack file leaves them out here, so
# that each comes once.
set(SSNUVOK_FFMPEG_PACKAGES "")
foreach(lib avformat avcodec avutil swresample swscale)
    string(REGEX MATCH "^[0-9]+" major "${FFMPEG_lib${lib}_VERSION}")
    list(APPEND SSNUVOK_FFMPEG_PACKAGES "lib${lib}.so.${major}=lib${lib}${major}")
endforeach()
string(REGEX MATCH "^[0-9]+" major "${AVFILTER_VERSION}")
list(APPEND SSNUVOK_FFMPEG_PACKAGES "libavfilter.so.${major}=libavfilter${major}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pulseaudio | pipewire-pulse, fonts-liberation, xautolock")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
configure_file(data/cpack_project.cmake.in ${packed}/cpack_project.cmake.in @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/CPackProject.cmake INPUT ${packed}/cpack_project.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/CPackProject.cmake)
include(CPack)
