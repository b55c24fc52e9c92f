#pragma once
// Helpers shared by the multi-button test programs.

#include <Inventor/SbBox3f.h>
#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoTransform.h>
#include <Inventor/sensors/SoFieldSensor.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <string>
#include <wtivnodes/KdMultiButton.h>

#include "CountingButton.h"
#include "FieldCompare.h"
#include "SceneIO.h"
#include "TestNodes.h"

namespace mbtest {

using wtivtest::boxOf;
using wtivtest::CountingButton;
using wtivtest::Ref;

/// Reads an Inventor scene body (no header) and returns its root with a reference count of
/// 0, ready to be put into a field or a Ref.
inline SoSeparator *readGraph(const std::string &body)
{
  std::string errors;
  SoSeparator *root =
      wtivtest::readScene(std::string(wtivtest::kInventorHeader) + "\n" + body, &errors);
  EXPECT_NE(root, nullptr) << errors;
  EXPECT_EQ(errors, "") << body;
  if (root)
    root->unrefNoDelete();
  return root;
}

/// Runs what a host's idle loop would: timers, then the delay queue.
inline void processQueues()
{
  SoSensorManager *sm = SoDB::getSensorManager();
  sm->processTimerQueue();
  sm->processDelayQueue(FALSE);
}

/// The transform's four values as Coin writes them, for comparisons.
inline std::string transformText(SoTransform *xf)
{
  std::string out;
  for (const char *name : {"translation", "rotation", "scaleFactor", "scaleOrientation", "center"})
    out += std::string(name) + "=" + wtivtest::fieldValue(xf, name) + ";";
  return out;
}

/// Counts the triggers of a field (an immediate sensor: every write counts).
class WriteCounter {
public:
  explicit WriteCounter(SoField *field) : sensor(cb, this)
  {
    sensor.setPriority(0);
    sensor.attach(field);
  }
  int count = 0;

private:
  static void cb(void *data, SoSensor *) { ++static_cast<WriteCounter *>(data)->count; }
  SoFieldSensor sensor;
};

} // namespace mbtest
