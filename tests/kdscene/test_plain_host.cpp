// A plain Coin host (tests/kdscene/plain_host.cpp: readAll, then the delay queue, nothing
// of kdscene's) finds every button of every example at the size `kdscene layout` reports.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "ToolRun.h"

namespace {

struct Size {
  double width, height;
};

std::vector<Size> plainHostSizes(const std::string &file, std::string &why)
{
  const wtivtest::ToolRun run = wtivtest::runProgram(PLAIN_HOST, {file});
  std::vector<Size> sizes;
  if (run.status != 0) {
    why = "plain_host exit " + std::to_string(run.status) + ": " + run.err;
    return sizes;
  }
  std::istringstream lines(run.out);
  std::string word;
  Size s;
  while (lines >> word >> s.width >> s.height)
    sizes.push_back(s);
  return sizes;
}

std::vector<Size> kdsceneSizes(const std::string &file, std::string &why)
{
  const wtivtest::ToolRun run = wtivtest::runProgram(KDSCENE, {"layout", "--json", file});
  std::vector<Size> sizes;
  if (run.status != 0) {
    why = "kdscene exit " + std::to_string(run.status) + ": " + run.err;
    return sizes;
  }
  const nlohmann::json report = nlohmann::json::parse(run.out);
  for (const auto &b : report.at("buttons"))
    sizes.push_back({b.at("width").get<double>(), b.at("height").get<double>()});
  return sizes;
}

TEST(PlainHost, FindsEveryButtonOfEveryExampleAtTheSizeKdsceneReports)
{
  for (const char *name :
       {"buttons.iv", "buttons.wrl", "datanodes.iv", "picture.iv", "text3d.iv"}) {
    const std::string file = std::string(WTIV_EXAMPLES_DIR) + "/" + name;
    std::string why;
    const std::vector<Size> tool = kdsceneSizes(file, why);
    ASSERT_TRUE(why.empty()) << name << ": " << why;
    const std::vector<Size> plain = plainHostSizes(file, why);
    ASSERT_TRUE(why.empty()) << name << ": " << why;
    ASSERT_EQ(plain.size(), tool.size()) << name;
    for (size_t i = 0; i < tool.size(); i++) {
      // Default-sized buttons are width 1: a plain host that never laid a button out
      // would show exactly that.
      EXPECT_NEAR(plain[i].width, tool[i].width, 1e-5 * std::fabs(tool[i].width))
          << name << ", button " << i;
      EXPECT_NEAR(plain[i].height, tool[i].height, 1e-5 * std::fabs(tool[i].height))
          << name << ", button " << i;
    }
  }
}

} // namespace
