#pragma once

#include <QtCore/QSizeF>

#include "preview/ql_lab_scatter.h"
#include "preview/ui/ql_page_layout.h"
#include "preview/ui/ql_view_painters.h"

class QPainter;

namespace palomir {

// Fills the view with the page background and paints every laid-out item.
void paintPage(QPainter& painter, QSizeF view, const QLPageLayout& layout, const QLCamera& camera,
               const QLPaintOptions& options = {});

}  // namespace palomir
