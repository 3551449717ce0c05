// Included before each jsoncpp source (cmake/JsonCpp.cmake): the library
// built without any stream object, with the same results.
#pragma once
#include <json/config.h>

#include <cstdlib>

#if !JSON_USE_EXCEPTION
#error "the assertions below are those of jsoncpp with exceptions"
#endif

#include "number_stream.h"

// Its assertion messages are all string literals: the exception carries
// the same text without passing it through an output string stream.
#define JSON_ASSERTIONS_H_INCLUDED
#define JSON_ASSERT(condition)                                                 \
  do {                                                                         \
    if (!(condition)) {                                                        \
      Json::throwLogicError("assert json failed");                             \
    }                                                                          \
  } while (0)
#define JSON_FAIL_MESSAGE(message)                                             \
  do {                                                                         \
    Json::throwLogicError(Json::String(message));                              \
    abort();                                                                   \
  } while (0)
#define JSON_ASSERT_MESSAGE(condition, message)                                \
  do {                                                                         \
    if (!(condition)) {                                                        \
      JSON_FAIL_MESSAGE(message);                                              \
    }                                                                          \
  } while (0)

// The reader's number conversion (config.h has already named the alias).
#define IStringStream ::brisol::JsonNumberStream
