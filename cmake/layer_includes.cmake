# Include folders by layer.
#
# Every source spells its includes from the project's root ("device/frames.h",
# "link/rtu_frame.h"), yet no library hands the root itself to whoever links it: the link
# would then see the window's headers, and the device library the link's. Instead each
# library exports a folder of its own in the build tree that holds nothing but a symbolic
# link named after its source folder:
#
#   <build>/include/zemra_device/device -> <source>/device
#
# "device/frames.h" is then found through that link, by the library and by everyone who links
# it, and by no one else: an include of a layer that a target does not link fails to compile.
# The links are made at configure time; the compiler follows them to the sources, so
# editing, dependency tracking and debugging all see the files in the source tree.

# zemra_export_folder(TARGET FOLDER): TARGET exports <source>/FOLDER, included as
# "FOLDER/name.h" (FOLDER may have several parts: "cli/line" gives "cli/line/line.h").
function(zemra_export_folder target folder)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    # A folder below another ("cli/line") is linked under its parent, which is made here.
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    zemra_export_root(${target} ${root})
endfunction()

# zemra_export_headers(TARGET DIR HEADER...): TARGET exports only the HEADERs of DIR, each
# included by its path below DIR, where a folder holds the headers of more than one library
# (link/crc16.h alone for the simulator; the test support of the link apart from the window's).
function(zemra_export_headers target dir)
    set(root ${PROJECT_BINARY_DIR}/include/${target})
    foreach(header ${ARGN})
        get_filename_component(subfolder ${root}/${header} DIRECTORY)
        file(MAKE_DIRECTORY ${subfolder})
        file(CREATE_LINK ${dir}/${header} ${root}/${header} SYMBOLIC)
    endforeach()
    zemra_export_root(${target} ${root})
endfunction()

# The folder as TARGET's public include folder (an interface library has only an interface).
function(zemra_export_root target root)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${root})
    else()
        target_include_directories(${target} PUBLIC ${root})
    endif()
endfunction()
