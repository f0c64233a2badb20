// The shards: every run in one shard exactly, the longest spread first, the same on any
// machine; from an earlier report's lengths when one is given.
#include <gtest/gtest.h>

#include "sim/campaign/campaign.h"

namespace {

std::vector<campaign::Run> runs(std::size_t n) {
  std::vector<campaign::Run> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i].index = i;
    out[i].image = "fw.elf";
    out[i].script.path = "s.script";
    out[i].seed = i;
  }
  return out;
}

TEST(Shards, EachRunInOneShardBalancedByExpectedLength) {
  const struct {
    std::size_t runs;
    unsigned shards;
    std::map<std::size_t, double> lengths;  // by index; the others 1
    std::vector<std::vector<std::size_t>> expected;
  } cases[] = {
      {5, 2, {}, {{0, 2, 4}, {1, 3}}},
      {4, 4, {}, {{0}, {1}, {2}, {3}}},
      {2, 3, {}, {{0}, {1}, {}}},
      // One run as long as the others together: alone in its shard.
      {5, 2, {{3, 4}}, {{3}, {0, 1, 2, 4}}},
      {6, 3, {{5, 3}, {4, 2}}, {{5}, {2, 4}, {0, 1, 3}}},
  };
  for (const auto& c : cases) {
    const auto all = runs(c.runs);
    std::map<std::string, double> lengths;
    for (const auto& [index, length] : c.lengths) lengths[all[index].name()] = length;
    for (unsigned k = 0; k < c.shards; ++k)
      EXPECT_EQ(campaign::shard_runs(all, k, c.shards, lengths, 1), c.expected[k])
          << c.runs << " runs, shard " << k << "/" << c.shards;
  }
}

}  // namespace
