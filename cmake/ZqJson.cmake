# The JSON libraries of the configuration stack, as targets usable from any folder:
#
#   zq_jsoncpp          jsoncpp's headers and library (the daemon, the client library)
#   zq_jsoncpp_headers  jsoncpp's headers only: sink plug-ins bind to the copy of the library
#                       that the daemon's process already holds and never link it themselves
#   zq_rapidjson        RapidJSON (header-only), for schema validation
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(ZQ_JSONCPP REQUIRED jsoncpp)

add_library(zq_jsoncpp_headers INTERFACE IMPORTED GLOBAL)
target_include_directories(zq_jsoncpp_headers SYSTEM INTERFACE ${ZQ_JSONCPP_INCLUDE_DIRS})

add_library(zq_jsoncpp INTERFACE IMPORTED GLOBAL)
target_link_libraries(zq_jsoncpp INTERFACE zq_jsoncpp_headers ${ZQ_JSONCPP_LINK_LIBRARIES})

find_path(ZQ_RAPIDJSON_INCLUDE_DIR rapidjson/schema.h REQUIRED)
add_library(zq_rapidjson INTERFACE IMPORTED GLOBAL)
target_include_directories(zq_rapidjson SYSTEM INTERFACE ${ZQ_RAPIDJSON_INCLUDE_DIR})
