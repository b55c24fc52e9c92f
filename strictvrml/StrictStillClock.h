#pragma once
// StrictStillClock: the values the clock drives hold still while a scene is converted.

#include <vector>

class SoField;
class SoNode;

namespace strictvrml {

/*!
  While it lives, every field of the scene whose value flows from Coin's clock (the global
  field `realTime`, through routes, engines and node engines such as a TimeSensor and an
  interpolator) keeps the value it holds: reading it pulls no new value through its
  connection, so the conversion writes the value the scene holds, however much time has
  passed since it was last pulled, and two conversions of the same scene agree. A node's own
  wiring (VrmlRoute::isWiring) is left alone. Only Coin's connection flags change, never a
  value, and no notification is sent; the destructor puts back each field's flags (enabled,
  and whether a value waits to be pulled).
*/
class StrictStillClock {
public:
  explicit StrictStillClock(SoNode *root);
  ~StrictStillClock();
  StrictStillClock(const StrictStillClock &) = delete;
  StrictStillClock &operator=(const StrictStillClock &) = delete;

private:
  struct Held {
    SoField *field;
    bool dirty;
  };
  std::vector<Held> held;
};

} // namespace strictvrml
