// The kit's pick list for the menu program. The kit and the menu file
// format both name the "no quick key" value; they agree on 255, and the
// kit's constant is kept out of the way here so that both headers can be
// used in one place.
#pragma once

#define NO_QUICK_KEY KIT_NO_QUICK_KEY
#include "kit/pick_list.h"
#undef NO_QUICK_KEY
