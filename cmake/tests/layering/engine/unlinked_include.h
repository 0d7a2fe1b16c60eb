#pragma once

#include "tools/tools.h"
