/*
 * Checks Error and Result: the empty error, a chain of three errors searched by kind and by
 * identity, the equality of copies, and a Result holding either a value or an error.
 */
#include "support/error.h"

#include <gtest/gtest.h>

#include <string>

namespace tonvari {
namespace {

TEST(Error, EmptyErrorIsNoError) {
  const Error e;
  EXPECT_TRUE(e.ok());
  EXPECT_FALSE(static_cast<bool>(e));
  EXPECT_EQ(e.text(), "");
  EXPECT_EQ(e.kind(), ErrorKind::generic);
  EXPECT_TRUE(e.cause().ok());
  // kind() falls back to generic for an empty error, but is() has no node to compare, so it is
  // false for every kind.
  EXPECT_FALSE(e.is(ErrorKind::generic));
  EXPECT_FALSE(e.wraps(e));
  // An empty error does not count as wrapped, although the chain of x ends in a null cause.
  EXPECT_FALSE(Error("x").wraps(e));
}

TEST(Error, WrappingKeepsTheChainFindable) {
  const Error root("설정 폴더가 없습니다", ErrorKind::notExist);
  // No kind is passed, so middle is generic; the kind of the cause is not copied and is found only
  // by walking to root.
  const Error middle("load: 설정 폴더가 없습니다", root);
  const Error outer("start: load: 설정 폴더가 없습니다", middle, ErrorKind::storePending);

  EXPECT_EQ(outer.cause(), middle);
  EXPECT_EQ(middle.cause(), root);
  EXPECT_TRUE(outer.wraps(root));
  EXPECT_TRUE(outer.wraps(middle));
  EXPECT_TRUE(outer.wraps(outer));
  EXPECT_FALSE(root.wraps(outer));

  EXPECT_TRUE(outer.is(ErrorKind::notExist));
  EXPECT_TRUE(outer.is(ErrorKind::storePending));
  EXPECT_FALSE(outer.is(ErrorKind::storeRejected));
  EXPECT_FALSE(root.is(ErrorKind::storePending));
  EXPECT_EQ(outer.kind(), ErrorKind::storePending);
}

TEST(Error, IdentityNotText) {
  const Error a("same");
  const Error b("same");
  const Error copy = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is what is tested
  EXPECT_EQ(copy, a);
  EXPECT_FALSE(a == b);
  // b has the same text as the cause a but a node of its own, and wraps compares nodes.
  EXPECT_FALSE(Error("x: same", a).wraps(b));
}

TEST(Result, HoldsValueOrError) {
  Result<std::string> good(std::string("v"));
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, "v");
  EXPECT_TRUE(good.error().ok());

  const Error fail("bad", ErrorKind::storeRejected);
  Result<int> bad(fail);
  EXPECT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), fail);
  EXPECT_TRUE(bad.error().is(ErrorKind::storeRejected));
  EXPECT_EQ(bad.valueOr(7), 7);
}

}  // namespace
}  // namespace tonvari
