#pragma once

#include "views/view.h"
