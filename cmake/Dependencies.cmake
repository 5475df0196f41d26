# Every dependency comes from Debian's packages (scripts/install.sh).
set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)

find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network Svg PrintSupport HttpServer Test Concurrent)
find_package(QCoro6 REQUIRED COMPONENTS Core Network)
# C++20 brings coroutines with clang; QCoro's helper would add clang's deprecated -fcoroutines-ts.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  qcoro_enable_coroutines()
endif()
find_package(SQLiteCpp REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
# The store engine's checks of stored texts (UTF-8) and the parse its benchmarks compare with.
find_package(simdjson REQUIRED)
find_package(Qt6Keychain REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(XLSXWRITER REQUIRED IMPORTED_TARGET xlsxwriter)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(POPPLER_QT6 REQUIRED IMPORTED_TARGET poppler-qt6)
pkg_check_modules(SERIALPORT REQUIRED IMPORTED_TARGET libserialport)

find_path(ZINT_INCLUDE_DIR zint.h REQUIRED)
find_library(ZINT_LIBRARY zint REQUIRED)
add_library(zint::zint UNKNOWN IMPORTED)
set_target_properties(zint::zint PROPERTIES
  IMPORTED_LOCATION "${ZINT_LIBRARY}"
  INTERFACE_INCLUDE_DIRECTORIES "${ZINT_INCLUDE_DIR}")
