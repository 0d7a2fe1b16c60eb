# Painting needs the Qt window library, which the clang fuzz preset leaves out; there it is
# the replay test of the regular build.
if(PALOMIR_WITH_UI AND TARGET palomir_preview_ui)
  palomir_add_fuzz(fuzz_preview_render
    SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_preview_render.cpp
    DEPS palomir_preview_ui
    CORPUS ${PROJECT_SOURCE_DIR}/fuzz/corpus/preview)
endif()
