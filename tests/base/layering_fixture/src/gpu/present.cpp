#include "gpu/present.h"

#include "ui/frame.h"
