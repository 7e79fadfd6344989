// The in-process tests of the C interface put their own modules behind it:
// their GCInitLib hands nothing down.

#include "gentl/library_composition.h"

void gentl::ComposeLibrary() {}
