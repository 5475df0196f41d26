#include "state/observable_value.h"

// The observable values are header-only; this unit gives them their meta-object code.
