#pragma once

#include <QWidget>

#include "base/base.h"
