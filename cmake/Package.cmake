# The Debian package: `cpack -G DEB` in a build folder (scripts/package.sh does it), installing
# under /usr. Dependencies come from the shared libraries the programs link (dpkg-shlibdeps).
set(CPACK_PACKAGE_NAME brindle)
set(CPACK_PACKAGE_VENDOR Quillmoor)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Quillmoor <support@quillmoor.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "video, audio and DVD converter for the desktop")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.quillmoor.example/brindle/)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Protected discs read only with it; it is not in Debian's main archive.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS libdvdcss2)
# CPack puts the summary line first and indents these lines; an empty line parts two paragraphs.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Brindle converts video and audio files, the titles of a DVD and videos
fetched from video-sharing sites into files for a chosen output format or
playback device. Collect the sources in a task list, pick an output profile
from a catalogue of formats and devices, trim, crop or add picture effects
in the editor, and convert the batch with progress and remaining time.

brindle-cli converts from a terminal with the same profiles and settings.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
