#pragma once
// CountingButton: a KdMultiButton that counts its layout passes, for tests.

#include <wtivnodes/KdMultiButton.h>

namespace wtivtest {

/// A button that counts how often a layout pass is asked for (nested ones included).
class CountingButton : public KdMultiButton {
public:
  int passes = 0;
  void reshape(void) override
  {
    ++passes;
    KdMultiButton::reshape();
  }
};

} // namespace wtivtest
