#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace palomir {

// A control that stays enabled although it cannot act yet says in its tooltip what it waits
// for. `need` is asked each time the tooltip is about to show, so the text follows what is
// open: an empty answer (the control can act) shows the control's other tooltip, or none.
void setNeedToolTip(QWidget* control, std::function<QString()> need);

}  // namespace palomir
