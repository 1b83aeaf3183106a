#include "gpu/video.h"
