/*
 * Checks that errors are matched by identity through copies and wrapping, and that Result and
 * Status tell success from failure.
 */
#include "core/error.h"

#include <gtest/gtest.h>

#include "core/result.h"

namespace pv {
namespace {

const Error errDistinct{"distinct"};

TEST(Error, IdentitySurvivesCopiesAndWrapping) {
  Error copy = errDistinct;
  EXPECT_TRUE(copy.is(errDistinct));
  // The original node now lies two causes deep, so is() has to walk the whole chain to find it.
  Error wrapped = copy.wrap("outer").wrap("outermost");
  EXPECT_TRUE(wrapped.is(errDistinct));
  EXPECT_EQ(wrapped.message(), "outermost");
  EXPECT_FALSE(Error("distinct").is(errDistinct)) << "same text is not the same error";
  EXPECT_FALSE(errDistinct.is(wrapped)) << "a cause does not contain its wrapper";
}

TEST(Result, HoldsEitherAValueOrTheErrorItWasGiven) {
  Result<int> good = 7;
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, 7);
  Result<int> bad = errDistinct;
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().is(errDistinct));
  Status done;
  EXPECT_TRUE(done.ok());
}

}  // namespace
}  // namespace pv
