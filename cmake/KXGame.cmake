# kx_add_game(name file.cpp...): a game in one file, made a program of its
# own: the game's file with the runner's main, and the module file copied
# beside the program, where the host looks for it, with the font of its text
# (Debian's fonts-dejavu-core), so that the program's folder runs elsewhere.
# Several files make one program holding several games, which --game picks
# from.
find_file(KX_FONT_FILE DejaVuSansMono.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH
          NO_CMAKE_FIND_ROOT_PATH)
if(NOT KX_FONT_FILE)
  message(WARNING "DejaVuSansMono.ttf not found (install fonts-dejavu-core): games draw no text")
endif()
function(kx_add_game name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE KXSpriteSurface600::runner)
  if(WIN32)
    target_link_options(${name} PRIVATE -static -static-libgcc -static-libstdc++)
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:KXSpriteSurface600::module>
            $<TARGET_FILE_DIR:${name}>)
  if(KX_FONT_FILE)
    add_custom_command(TARGET ${name} POST_BUILD
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KX_FONT_FILE} $<TARGET_FILE_DIR:${name}>)
  endif()
endfunction()

# kx_game_files(name folder): copies a folder of the game's files (pictures)
# beside the program, under the folder's own name, after each build; the
# game names them by relative paths such as "folder/ship.png".
function(kx_game_files name folder)
  get_filename_component(folder_name ${folder} NAME)
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${folder} $<TARGET_FILE_DIR:${name}>/${folder_name})
endfunction()
