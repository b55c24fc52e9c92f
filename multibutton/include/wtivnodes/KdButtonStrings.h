#pragma once
// The mode words of KdMultiButton's resizePolicy and alignment fields.

#include <Inventor/SbString.h>
#include <wtivnodes/WtivExport.h>

/// resizePolicy "grow": the button grows to the content plus margins.
extern WTIV_EXPORT const SbString resizeGrow;
/// resizePolicy "constant" (any word but "grow"): width and height are inputs.
extern WTIV_EXPORT const SbString resizeConstant;
/// alignment "inked_area" (any word but "baseline"): the measured box of the content counts.
extern WTIV_EXPORT const SbString alignInkedArea;
/// alignment "baseline": the content's vertical extent comes from the text's font metrics.
extern WTIV_EXPORT const SbString alignBaseline;
