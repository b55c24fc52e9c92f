#pragma once
// Toolkit start-up for the test programs.

namespace wtivtest {
/// SoDB::init, Vrml::init and every node class's initClass, in the order a host uses.
/// Safe to call more than once.
void initAll();
} // namespace wtivtest
