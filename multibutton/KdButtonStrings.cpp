// The four mode words, constructed at load time in this order and destroyed at unload in
// the reverse order (C++ static initialisation within one translation unit).

#include <wtivnodes/KdButtonStrings.h>

const SbString resizeGrow("grow");
const SbString resizeConstant("constant");
const SbString alignInkedArea("inked_area");
const SbString alignBaseline("baseline");
