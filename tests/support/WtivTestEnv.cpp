#include "WtivTestEnv.h"

#include <Inventor/SoDB.h>
#include <gtest/gtest.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>
#include <wtivnodes/wtivnodes.h>

namespace wtivtest {
void initAll()
{
  wtivnodes::init();
}

namespace {
// Every test program starts the toolkit before its first test.
class Environment : public ::testing::Environment {
public:
  void SetUp() override { initAll(); }
};
const ::testing::Environment *const environment =
    ::testing::AddGlobalTestEnvironment(new Environment);
} // namespace
} // namespace wtivtest
