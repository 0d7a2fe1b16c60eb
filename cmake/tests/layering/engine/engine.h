#pragma once

#include <vector>

#include "base/base.h"
