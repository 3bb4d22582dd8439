#include "remote/guard.h"

#include <gtest/gtest.h>

namespace corvane::remote {
namespace {

TEST(Token, MatchesOnlyItselfWhateverTheLength) {
  EXPECT_TRUE(sameToken("s3cret-token", "s3cret-token"));
  for (const char* other :
       {"", "s", "s3cret-toke", "s3cret-token ", "S3cret-token", "x3cret-token"})
    EXPECT_FALSE(sameToken(other, "s3cret-token")) << other;
}

}  // namespace
}  // namespace corvane::remote
