#pragma once

#include <QWidget>

#include "base_ui/base_ui.h"
#include "engine/engine.h"
