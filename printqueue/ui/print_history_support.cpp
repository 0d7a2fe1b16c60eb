/*
 * Gives the history's windows the shared store's database and turns a label colour's channels,
 * alpha included, into a QColor.
 */
#include "printqueue/ui/print_history_support.h"

#include "printqueue/print_history_texts.h"
#include "store/varnel_store.h"

namespace palomir::history {

std::shared_ptr<VarnelDatabase> openDatabase() { return history::historyStore().database(); }

QColor qColor(const LabelColor& c) { return QColor::fromRgbF(float(c.r), float(c.g), float(c.b), float(c.a)); }

}  // namespace palomir::history
