# Every external library the project links, found once for all targets.
set(CMAKE_AUTOMOC ON)

find_package(nlohmann_json 3.11 REQUIRED)
find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Network DBus Concurrent Multimedia Test)
find_package(QCoro6 0.8 REQUIRED COMPONENTS Core Network DBus)

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
  libavformat libavcodec libavdevice libavfilter libavutil libswscale libswresample)
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET
  xcb xcb-shm xcb-xfixes xcb-randr xcb-shape xcb-composite xcb-render xcb-damage
  xcb-xinput xcb-xkb xcb-keysyms xcb-xtest xcb-ewmh xcb-icccm xcb-screensaver)
pkg_check_modules(XKB REQUIRED IMPORTED_TARGET xkbcommon xkbcommon-x11)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse libpulse-simple)
pkg_check_modules(CANBERRA REQUIRED IMPORTED_TARGET libcanberra)
pkg_check_modules(IMAGEQUANT REQUIRED IMPORTED_TARGET imagequant)
find_package(GIF REQUIRED)
# libimagequant runs parts of its work on OpenMP threads; the GIF writer sets how many.
find_package(OpenMP REQUIRED COMPONENTS CXX)

if(QUILLCAST_TESTS)
  find_package(GTest 1.12 REQUIRED)
  include(GoogleTest)
endif()
if(QUILLCAST_BENCH)
  find_package(benchmark REQUIRED)
endif()
