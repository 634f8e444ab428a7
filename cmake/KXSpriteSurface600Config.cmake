# find_package(KXSpriteSurface600): the targets KXSpriteSurface600::host,
# ::screen, ::runner, ::platform and ::module, and kx_add_game.
include(CMakeFindDependencyMacro)
if(NOT WIN32)
  find_dependency(GIF)
  find_dependency(SDL2)
  find_dependency(X11)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/KXSpriteSurface600Targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/KXGame.cmake)
