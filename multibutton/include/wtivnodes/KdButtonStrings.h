#pragma once
// The mode words of KdMultiButton's resizePolicy and alignment fields.

#include <Inventor/SbString.h>

/// resizePolicy "grow": the button grows to the content plus margins.
extern const SbString resizeGrow;
/// resizePolicy "constant" (any word but "grow"): width and height are inputs.
extern const SbString resizeConstant;
/// alignment "inked_area" (any word but "baseline"): the measured box of the content counts.
extern const SbString alignInkedArea;
/// alignment "baseline": the content's vertical extent comes from the text's font metrics.
extern const SbString alignBaseline;
