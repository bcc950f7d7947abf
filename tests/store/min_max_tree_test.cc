// Tests of the min/max tree over stamped members: every answer of first is
// the one a scan of the members in order gives, through adds, removes,
// changed stamps and growth, for the tests the indexes use (any member,
// old enough on a clock that wraps, later than a moment).
#include "store/min_max_tree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

constexpr std::uint32_t kAge = 0xFFFF;

// A test of stamps with its mayHold, as the indexes hand them over.
struct StampTest {
  std::string name;
  std::function<bool(std::uint32_t)> fits;
  std::function<bool(std::uint32_t, std::uint32_t)> mayHold;
};

// Old enough at now: at least kAge units before it, the clock wrapping at
// 32 bits (a stamp ahead of now is old).
StampTest oldAt(std::uint32_t now) {
  auto old = [now](std::uint32_t stamp) { return static_cast<std::uint32_t>(now - stamp) >= kAge; };
  auto mayHold = [now, old](std::uint32_t mn, std::uint32_t mx) {
    if (old(mn) || old(mx)) return true;
    const std::uint32_t youngFrom = now - (kAge - 1);
    if (youngFrom <= now) return false;
    return !(mx <= now || mn >= youngFrom);
  };
  return {"old at " + std::to_string(now), old, mayHold};
}

StampTest laterThan(std::uint32_t moment) {
  return {"later than " + std::to_string(moment),
          [moment](std::uint32_t stamp) { return stamp > moment; },
          [moment](std::uint32_t, std::uint32_t mx) { return mx > moment; }};
}

StampTest anyStamp() {
  return {"any", [](std::uint32_t) { return true; },
          [](std::uint32_t, std::uint32_t) { return true; }};
}

// The members and their stamps, as plain vectors.
struct Model {
  std::vector<bool> member;
  std::vector<std::uint32_t> stamps;

  std::size_t first(std::size_t from, std::size_t to, const StampTest& test) const {
    for (std::size_t i = from; i < to && i < member.size(); ++i) {
      if (member[i] && test.fits(stamps[i])) return i;
    }
    return MinMaxTree::kNone;
  }
};

TEST(MinMaxTree, FirstIsTheFirstPassingMemberOfTheRange) {
  // Members 3, 64 and 130 (groups 0, 1 and 2), stamps 10, 20, 30.
  MinMaxTree tree;
  std::vector<std::uint32_t> stamps(200, 0);
  auto stampOf = [&stamps](std::size_t i) { return stamps[i]; };
  const StampTest any = anyStamp();
  EXPECT_EQ(tree.first(0, 200, stampOf, any.fits, any.mayHold), MinMaxTree::kNone);
  const std::pair<std::size_t, std::uint32_t> members[] = {{3, 10}, {64, 20}, {130, 30}};
  for (auto [i, stamp] : members) {
    stamps[i] = stamp;
    tree.add(i, stamp);
  }
  const StampTest after15 = laterThan(15);
  struct Case {
    std::size_t from, to;
    const StampTest& test;
    std::size_t expected;
  };
  const Case cases[] = {
      {0, 200, any, 3},
      {3, 200, any, 3},
      {4, 200, any, 64},
      {4, 64, any, MinMaxTree::kNone},
      {4, 65, any, 64},
      {65, 131, any, 130},
      {65, 130, any, MinMaxTree::kNone},
      {0, 200, after15, 64},
      {65, 200, after15, 130},
      {131, 200, any, MinMaxTree::kNone},
      {50, 50, any, MinMaxTree::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " " + c.test.name);
    EXPECT_EQ(tree.first(c.from, c.to, stampOf, c.test.fits, c.test.mayHold), c.expected);
  }

  // A member's new stamp counts once the tree is told of it.
  stamps[3] = 40;
  tree.restamp(3, stampOf);
  EXPECT_EQ(tree.first(0, 200, stampOf, after15.fits, after15.mayHold), 3u);
  tree.remove(3, stampOf);
  EXPECT_FALSE(tree.has(3));
  EXPECT_EQ(tree.first(0, 200, stampOf, after15.fits, after15.mayHold), 64u);
}

TEST(MinMaxTree, AnswersAsAScanDoesThroughChangesAndGrowth) {
  const StampTest tests[] = {anyStamp(), oldAt(100), oldAt(0x80000000u), oldAt(0xFFFFFFF0u),
                             laterThan(0x7FFFFFFFu)};
  std::mt19937 random(20261222);
  MinMaxTree tree;
  Model model;
  auto stampOf = [&model](std::size_t i) { return model.stamps[i]; };
  // Stamps bunched around the wrap and around the middle, where the tests
  // change their answers.
  auto someStamp = [&random]() -> std::uint32_t {
    const std::uint32_t near = random() % 3 == 0 ? 0u : (random() % 2 == 0 ? 0x80000000u : 100u);
    return near + static_cast<std::uint32_t>(random() % (4 * kAge)) - 2 * kAge;
  };
  std::size_t room = 40;  // grows, so the tree is made larger several times
  for (int step = 0; step < 6000; ++step) {
    if (step % 500 == 499) {
      room *= 2;
      if (random() % 2 == 0) tree.reserve(room);
    }
    if (model.member.size() < room) {
      model.member.resize(room, false);
      model.stamps.resize(room, 0);
    }
    const std::size_t i = random() % room;
    switch (random() % 4) {
      case 0:
      case 1:
        if (!model.member[i]) model.stamps[i] = someStamp();
        model.member[i] = true;
        tree.add(i, model.stamps[i]);
        break;
      case 2:
        model.member[i] = false;
        tree.remove(i, stampOf);
        break;
      case 3:
        model.stamps[i] = someStamp();
        tree.restamp(i, stampOf);
        break;
    }
    ASSERT_EQ(tree.has(i), model.member[i]);
    for (const StampTest& test : tests) {
      const std::size_t from = random() % (room + 2);
      const std::size_t to = from + random() % (room + 2 - from + 1);
      ASSERT_EQ(tree.first(from, to, stampOf, test.fits, test.mayHold), model.first(from, to, test))
          << test.name << ", step " << step << ", members " << from << ".." << to;
    }
  }
}

}  // namespace
}  // namespace tv
