#pragma once

// Same header under the file name that follows the type name word by word.
#include "core/colour/cielab.h"
