// The one assertion of a failure shared by the unit tests.
#pragma once

#include <gmock/gmock.h>

#include <string>

// Expects `statement` to throw `type` with exactly the message `message`;
// the failure must also name its class as `type`, as the top-level failure
// report prints it.
#define EXPECT_THROW_MSG(statement, type, message)                                            \
  EXPECT_THAT([&] { statement; },                                                             \
              testing::Throws<type>(testing::AllOf(                                           \
                  testing::ResultOf(                                                          \
                      "message", [](const type& e) { return std::string(e.what()); },         \
                      testing::StrEq(message)),                                               \
                  testing::ResultOf(                                                          \
                      "class name", [](const type& e) { return std::string(e.ClassName()); }, \
                      testing::StrEq(#type)))))
