# The sample campaign as the host serves it: the JSON sources and consent
# texts copied from here, the media generated at build time.
set(PAWNSTRIDE_DEVHOST_SAMPLE_DIR ${CMAKE_BINARY_DIR}/devhost/sample)
set(sample_src ${CMAKE_CURRENT_LIST_DIR})

file(GLOB_RECURSE sample_sources CONFIGURE_DEPENDS RELATIVE ${sample_src}
  ${sample_src}/*.json ${sample_src}/consent/*.txt ${sample_src}/voices/*)
set(sample_outputs)
foreach(file ${sample_sources})
  set(out ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/${file})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${sample_src}/${file} ${out}
    DEPENDS ${sample_src}/${file}
    VERBATIM)
  list(APPEND sample_outputs ${out})
endforeach()

# The voices bundles of the spoken comments (made by quiz/streak), served
# under /voices/LANG/voices.
foreach(lang en ro ar)
  set(out ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/voices/${lang}/voices)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E copy ${PAWNSTRIDE_VOICES_DIR}/${lang}/voices ${out}
    DEPENDS ${PAWNSTRIDE_VOICES_DIR}/${lang}/voices
    VERBATIM)
  list(APPEND sample_outputs ${out})
endforeach()

add_custom_target(pawnstride_devhost_sample ALL DEPENDS ${sample_outputs})
add_dependencies(pawnstride_devhost_sample voices_bundles)

# Pictures, drawn by our own tool and PNG encoder.
add_executable(pawnstride-devhost-pictures ${CMAKE_CURRENT_LIST_DIR}/../media/make_pictures.cpp)
target_link_libraries(pawnstride-devhost-pictures PRIVATE platform_image)
pawnstride_warnings(pawnstride-devhost-pictures)

set(sample_pictures
  background.png=360x640 tip_image_2.png=320x480
  character_1.png=128x128 character_2.png=128x128 character_3.png=128x128
  character_4.png=128x128 character_5.png=128x128 character_6.png=128x128)
foreach(lang en ro ar)
  list(APPEND sample_pictures logo_${lang}.png=256x128 splash_${lang}.png=360x640
    tutor_bonus_${lang}.png=256x256 tip_image_1_${lang}.png=320x480)
endforeach()
foreach(id ${PAWNSTRIDE_DEVHOST_QUESTION_PICTURES})
  list(APPEND sample_pictures question_${id}.png=320x200)
endforeach()
set(picture_outputs)
foreach(spec ${sample_pictures})
  string(REGEX REPLACE "=.*" "" name ${spec})
  list(APPEND picture_outputs ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/media/${name})
endforeach()
add_custom_command(OUTPUT ${picture_outputs}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/media
  COMMAND pawnstride-devhost-pictures ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/media ${sample_pictures}
  DEPENDS pawnstride-devhost-pictures ${CMAKE_CURRENT_LIST_FILE}
  COMMENT "Drawing the sample pictures"
  VERBATIM)

# Short clips with Debian's ffmpeg, made as the tutorial clip is: H.264 when
# this ffmpeg has libx264, MPEG-4 Visual else.
find_program(PAWNSTRIDE_FFMPEG ffmpeg REQUIRED)
execute_process(COMMAND ${PAWNSTRIDE_FFMPEG} -hide_banner -encoders
  OUTPUT_VARIABLE sample_encoders ERROR_QUIET)
if(sample_encoders MATCHES "libx264 ")
  set(sample_codec -c:v libx264 -preset medium -crf 30)
else()
  set(sample_codec -c:v mpeg4 -q:v 6)
endif()
# name, lavfi source
set(sample_clips
  "background.mp4|testsrc2=size=180x320:rate=25:duration=2"
  "tutorial.mp4|smptebars=size=320x180:rate=25:duration=3"
  "tip_video_1.mp4|testsrc=size=320x180:rate=25:duration=3")
foreach(id ${PAWNSTRIDE_DEVHOST_QUESTION_VIDEOS})
  list(APPEND sample_clips "question_${id}.mp4|testsrc2=size=320x180:rate=25:duration=2,hue=h=${id}")
endforeach()
set(clip_outputs)
foreach(clip ${sample_clips})
  string(REPLACE "|" ";" parts ${clip})
  list(GET parts 0 name)
  list(GET parts 1 source)
  set(out ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/media/${name})
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PAWNSTRIDE_DEVHOST_SAMPLE_DIR}/media
    COMMAND ${PAWNSTRIDE_FFMPEG} -hide_banner -loglevel error -nostdin -y
      -f lavfi -i ${source} ${sample_codec} -pix_fmt yuv420p -an -threads 1
      -map_metadata -1 -fflags +bitexact -movflags +faststart ${out}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Generating the sample clip ${name}"
    VERBATIM)
  list(APPEND clip_outputs ${out})
endforeach()

add_custom_target(pawnstride_devhost_media ALL DEPENDS ${picture_outputs} ${clip_outputs})
add_dependencies(pawnstride_devhost_sample pawnstride_devhost_media)
