// Assertions shared by the unit tests.
#pragma once

#include <gmock/gmock.h>

// Expects `statement` to throw exactly `type` with the message `message`.
#define EXPECT_THROW_MSG(statement, type, message)                           \
  EXPECT_THAT([&] { statement; },                                            \
              testing::ThrowsMessage<type>(testing::StrEq(message)))
