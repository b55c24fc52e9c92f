// Lifecycle stress: many cycles of create (read), build (first accessor), edit, lay out and
// destroy, with the heap checked flat. A generous bound, not a benchmark: a leak of even a
// few bytes a cycle shows as hundreds of kilobytes over the run, while Coin's caches settle
// during the warm-up.

#include <Inventor/SbViewportRegion.h>
#include <Inventor/SoDB.h>
#include <Inventor/actions/SoGetBoundingBoxAction.h>
#include <Inventor/actions/SoSearchAction.h>
#include <Inventor/nodes/SoSeparator.h>
#include <Inventor/nodes/SoSwitch.h>
#include <Inventor/sensors/SoSensorManager.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <vrml/VrmlCountAction.h>
#include <wtivnodes/KdMultiButton.h>
#include <wtivnodes/KdTextGraph.h>

#include <string>

#include "SceneIO.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kSanitized = true;
#else
const bool kSanitized = false;
#endif
#else
const bool kSanitized = false;
#endif

const char *const kScene = "#Inventor V2.1 ascii\n"
                           "Separator {\n"
                           "  DEF Label KdTextGraph { string [ \"OK\" \"Cancel\" ]\n"
                           "    fontStyle FontStyle { size 2 justify \"MIDDLE\" } }\n"
                           "  DEF Button KdMultiButton { leftMargin 0.5 rightMargin 0.5\n"
                           "    alignment \"baseline\"\n"
                           "    geometry Separator { Switch { Cube { width 1 height 1 }\n"
                           "      Cube { width 4 height 1 } } }\n"
                           "    attachTo USE Label }\n"
                           "  DEF Image KdTextGraph { textType 2 alternateImage Separator {\n"
                           "    KdTextGraph { string \"inner\" } } }\n"
                           "}\n";

template <class T> T *findNode(SoNode *root, const char *name)
{
  SoSearchAction search;
  search.setName(name);
  search.apply(root);
  return search.getPath() ? static_cast<T *>(search.getPath()->getTail()) : nullptr;
}

// One life: read, build the hidden graphs, edit, lay out, measure, copy, destroy.
void oneCycle(int i)
{
  SoSeparator *root = wtivtest::readScene(kScene);
  ASSERT_NE(root, nullptr);
  KdTextGraph *label = findNode<KdTextGraph>(root, "Label");
  KdMultiButton *button = findNode<KdMultiButton>(root, "Button");
  KdTextGraph *image = findNode<KdTextGraph>(root, "Image");
  ASSERT_TRUE(label && button && image);

  EXPECT_FLOAT_EQ(label->getFontSize(), 2.0f); // builds the hidden graph
  button->reshape();
  label->string.set1Value(1, (i % 2) ? "Abort" : "Cancel"); // a pass at once
  label->setFontSize(1.0f + (float)(i % 3));
  label->textType.setValue(i % 3);
  label->setJustify((i % 2) ? "END" : "BEGIN");
  image->renderAlternateImage.setValue(i % 2);
  button->resizePolicy.setValue((i % 4) ? "grow" : "constant");
  button->width.setValue(5.0f);
  SoDB::getSensorManager()->processDelayQueue(FALSE);

  SoGetBoundingBoxAction bbox(SbViewportRegion(1, 1));
  bbox.apply(root);
  VrmlCountAction count;
  count.apply(root);
  SoNode *copy = root->copy();
  copy->ref();
  bbox.apply(copy);
  copy->unref();

  // A button made and dropped by hand as well, with a text of its own.
  KdMultiButton *loose = new KdMultiButton;
  loose->ref();
  KdTextGraph *text = new KdTextGraph;
  loose->attachTo.setValue(text);
  loose->geometry.setValue(static_cast<SoSeparator *>(button->geometry.getValue())->copy());
  loose->reshape();
  text->string.setValue("x");
  loose->unref();

  root->unref();
  SoDB::getSensorManager()->processDelayQueue(FALSE);
}

TEST(LifecycleStress, MemoryStaysFlat)
{
  const int warmUp = 200, cycles = 2000;
  for (int i = 0; i < warmUp; i++)
    oneCycle(i);
  const size_t before = mallinfo2().uordblks;
  for (int i = 0; i < cycles; i++)
    oneCycle(i);
  const size_t after = mallinfo2().uordblks;

  if (kSanitized || before == 0) {
    // The sanitizer's allocator does not report through mallinfo2; LeakSanitizer checks
    // the same cycles for leaks instead.
    GTEST_SKIP() << "heap figures not available in this build";
  }
  const long long growth = (long long)after - (long long)before;
  RecordProperty("heapGrowthBytes", std::to_string(growth));
  EXPECT_LT(growth, 512 * 1024) << "heap grew by " << growth << " bytes over " << cycles
                                << " cycles (" << (double)growth / cycles << " a cycle)";
}
} // namespace
